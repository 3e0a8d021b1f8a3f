// Safe output files of daitool (see output_file.h).
#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/atomic_output.h"
#include "platform/env.h"
#include "platform/file.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace daitool {
namespace {

// The exit status of a failed operation (kExitFailed of tool.h, which this
// file does without so the tests can link it alone).
constexpr int kFailed = 1;

namespace fs = std::filesystem;

void (*g_afterCheck)(void*) = nullptr;
void* g_afterCheckContext = nullptr;

#if !defined(_WIN32)
// The temporary file WriteBelowDirectory is writing now (its name in the
// folder open as g_tempFolder), for the signal handler.
volatile int g_tempFolder = -1;
char g_tempName[dai::kMaxHostPath];
#endif

extern "C" void RemoveTemporariesAndDie(int signal) {
  dai::RemoveOpenTemporaries();
#if !defined(_WIN32)
  if (g_tempFolder >= 0) unlinkat(g_tempFolder, g_tempName, 0);
#endif
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

std::string ResolvedPath(const std::string& hostPath) {
  char path[dai::kMaxHostPath];
  if (!dai::Env::Current()->Resolve(hostPath.c_str(), path)) return std::string();
  return path;
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string ra = ResolvedPath(a);
  const std::string rb = ResolvedPath(b);
  if (ra.empty() || rb.empty()) return false;
  std::error_code ec;
  return std::filesystem::equivalent(ra, rb, ec);
}

bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, bool followLinks,
                         std::string* error) {
  if (const char* kind = dai::NonRegularKind(hostPath.c_str())) {
    *error = hostPath + ": error: the file is " + kind + "; only a regular file is replaced";
    return false;
  }
  std::error_code ec;
  if (!followLinks && std::filesystem::is_symlink(ResolvedPath(hostPath), ec)) {
    *error = hostPath +
             ": error: the file is a symbolic link; links inside the output "
             "directory are not followed";
    return false;
  }
  dai::AtomicOutput out;
  errno = 0;
  if (!out.Open(
          hostPath.c_str(), nullptr,
          followLinks ? dai::AtomicOutput::Links::kFollow : dai::AtomicOutput::Links::kRefuse)) {
    *error = hostPath + ": error: cannot create the file" +
             (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  }
  errno = 0;
  if ((!bytes.empty() && !out.file()->Write(bytes.data(), bytes.size())) || !out.Commit()) {
    *error = hostPath + ": error: cannot write the file" +
             (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) +
             "; an existing file of that name is unchanged";
    return false;
  }
  return true;
}

namespace {

std::string LinkRefusal(const fs::path& at) {
  return at.string() +
         ": error: the path is a symbolic link; extract does not follow links inside the output "
         "directory";
}

std::string CannotMake(const fs::path& folder, const std::string& why) {
  return folder.string() + ": error: cannot create the directory: " + why;
}

// Makes dir, with its parents, where missing. It is the caller's own path,
// used as given.
bool MakeOutputDirectory(const fs::path& dir, std::string* error) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path up = dir; !up.empty() && !fs::exists(fs::symlink_status(up, ec));
       up = up.parent_path()) {
    missing.insert(missing.begin(), up);
    if (up == up.parent_path()) break;
  }
  for (const fs::path& folder : missing) {
    if (!fs::create_directory(folder, ec) && ec) {
      *error = CannotMake(folder, ec.message());
      return false;
    }
  }
  return true;
}

void AfterCheck() {
  if (g_afterCheck != nullptr) g_afterCheck(g_afterCheckContext);
}

#if defined(_WIN32)
// Makes the folders of target below dir. Nothing inside dir that is a
// symbolic link is followed: such a folder or file is refused before any
// folder is made, so a refused member leaves no trace.
bool MakeFolders(const fs::path& dir, const fs::path& target, std::string* error) {
  const fs::path rel = target.lexically_relative(dir);
  std::vector<fs::path> missing;
  std::error_code ec;
  fs::path at = dir;
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    at /= *it;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (!fs::exists(st)) {
      if (std::next(it) != rel.end()) missing.push_back(at);
      continue;
    }
    if (!missing.empty()) continue;
    if (fs::is_symlink(st)) {
      *error = LinkRefusal(at);
      return false;
    }
    if (std::next(it) != rel.end() && !fs::is_directory(st)) {
      *error = at.string() + ": error: not a directory";
      return false;
    }
  }
  AfterCheck();
  for (const fs::path& folder : missing) {
    if (!fs::create_directory(folder, ec) && ec) {
      *error = CannotMake(folder, ec.message());
      return false;
    }
  }
  return true;
}
#else
// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(-1); }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string SystemError(int error) { return std::strerror(error); }

// Opens the folder name inside the folder open as dir; a link is not
// followed.
int OpenFolderAt(int dir, const std::string& name) {
  return openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Why the folder name in dir (shown as at) did not open, error being the
// errno of the attempt.
std::string FolderProblem(int dir, const std::string& name, const fs::path& at, int error) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return LinkRefusal(at);
    if (!S_ISDIR(st.st_mode)) return at.string() + ": error: not a directory";
  }
  if (error == ELOOP) return LinkRefusal(at);
  return CannotMake(at, SystemError(error));
}

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (dai::AsciiLowerChar(*a) != dai::AsciiLowerChar(*b)) return false;
  }
  return *a == *b;
}

// The entry of the folder open as dir that matches name ignoring ASCII case
// and sorts first, as the library resolves a missing name.
bool FindIgnoringCase(int dir, const std::string& name, std::string* match) {
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return false;
  }
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (!EqualIgnoringAsciiCase(e->d_name, name.c_str())) continue;
    if (!found || std::strcmp(e->d_name, match->c_str()) < 0) {
      *match = e->d_name;
      found = true;
    }
  }
  closedir(d);
  return found;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes bytes as the file name (shown as shown) in the folder open as
// folder: a temporary file created there, exclusively and not through a
// link, flushed, given the permissions and renamed over name in the same
// folder.
bool WriteInFolder(int folder, const std::string& wanted, const std::string& shown,
                   const std::string& bytes, std::string* error) {
  std::string name = wanted;
  bool exact = true;
  struct stat st;
  bool exists = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && FindIgnoringCase(folder, wanted, &name)) {
    exact = false;
    exists = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (exists) {
    if (S_ISLNK(st.st_mode)) {
      struct stat to;
      if (exact) {
        *error = LinkRefusal(shown);
      } else if (fstatat(folder, name.c_str(), &to, 0) == 0 &&
                 dai::NonRegularModeKind(to.st_mode) != nullptr) {
        *error = shown + ": error: the file is " + dai::NonRegularModeKind(to.st_mode) +
                 "; only a regular file is replaced";
      } else {
        *error = shown +
                 ": error: the file is a symbolic link; links inside the output "
                 "directory are not followed";
      }
      return false;
    }
    if (const char* kind = dai::NonRegularModeKind(st.st_mode)) {
      *error = shown + ": error: the file is " + kind + "; only a regular file is replaced";
      return false;
    }
    if (faccessat(folder, name.c_str(), W_OK, 0) != 0) {
      *error = shown + ": error: cannot create the file: " + SystemError(errno);
      return false;
    }
  }
  // An existing file's permissions without its set-ID and sticky bits; a
  // new file's the defaults.
  mode_t mode = st.st_mode & 0777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  char temp[dai::kMaxHostPath];
  int fd = -1;
  int why = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && why == EEXIST; ++attempt) {
    why = EIO;
    if (!dai::MakeTemporaryName(name.c_str(), temp)) break;
    fd = openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) why = errno;
  }
  if (fd < 0) {
    *error = shown + ": error: cannot create the file: " + SystemError(why);
    return false;
  }
  std::memcpy(g_tempName, temp, std::strlen(temp) + 1);
  g_tempFolder = folder;
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0 && fchmod(fd, mode) == 0;
  why = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && renameat(folder, temp, folder, name.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (ok) {
    fsync(folder);  // the rename lasts across a power loss
  } else {
    unlinkat(folder, temp, 0);
  }
  g_tempFolder = -1;
  if (!ok) {
    *error = shown + ": error: cannot write the file: " + SystemError(why) +
             "; an existing file of that name is unchanged";
  }
  return ok;
}
#endif

}  // namespace

bool WriteBelowDirectory(const std::string& dir, const std::string& relative,
                         const std::string& bytes, std::string* error) {
  const fs::path base(dir);
  const fs::path target = base / fs::path(relative);
  if (!MakeOutputDirectory(base, error)) return false;
#if defined(_WIN32)
  return MakeFolders(base, target, error) &&
         WriteFileAtomically(target.string(), bytes, false, error);
#else
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) {
    *error = target.string() + ": error: cannot create the file: " + SystemError(EINVAL);
    return false;
  }
  const std::string& file = parts.back();
  const std::size_t folders = parts.size() - 1;
  const Fd root(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    const std::string why = SystemError(errno);
    *error = folders > 0 ? CannotMake(base / parts[0], why)
                         : target.string() + ": error: cannot create the file: " + why;
    return false;
  }
  // Check the whole path first, so that a refused member makes no folder.
  {
    Fd at;
    int folder = root.get();
    fs::path shown = base;
    bool complete = true;
    for (std::size_t i = 0; i < folders; ++i) {
      shown /= parts[i];
      struct stat st;
      if (fstatat(folder, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        complete = false;  // made below, with everything under it
        break;
      }
      if (S_ISLNK(st.st_mode)) {
        *error = LinkRefusal(shown);
        return false;
      }
      if (!S_ISDIR(st.st_mode)) {
        *error = shown.string() + ": error: not a directory";
        return false;
      }
      const int next = OpenFolderAt(folder, parts[i]);
      if (next < 0) {
        *error = FolderProblem(folder, parts[i], shown, errno);
        return false;
      }
      at.Reset(next);
      folder = next;
    }
    struct stat st;
    if (complete && fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      *error = LinkRefusal(target);
      return false;
    }
  }
  AfterCheck();
  // Make and open each folder relative to the one above it. What was checked
  // is not trusted: a link put in meanwhile fails to open as a folder.
  Fd at;
  int folder = root.get();
  fs::path shown = base;
  for (std::size_t i = 0; i < folders; ++i) {
    shown /= parts[i];
    if (mkdirat(folder, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      *error = CannotMake(shown, SystemError(errno));
      return false;
    }
    const int next = OpenFolderAt(folder, parts[i]);
    if (next < 0) {
      *error = FolderProblem(folder, parts[i], shown, errno);
      return false;
    }
    at.Reset(next);
    folder = next;
  }
  return WriteInFolder(folder, file, target.string(), bytes, error);
#endif
}

void SetAfterCheckHook(void (*hook)(void* context), void* context) {
  g_afterCheck = hook;
  g_afterCheckContext = context;
}

void InstallSignalCleanup() {
  std::signal(SIGINT, RemoveTemporariesAndDie);
  std::signal(SIGTERM, RemoveTemporariesAndDie);
#if !defined(_WIN32)
  std::signal(SIGHUP, RemoveTemporariesAndDie);
  // Past the limit a write then fails with EFBIG, which the writers report.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int FinishStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (flushed) return status;
  std::fprintf(stderr, "daitool: error: cannot write standard output%s\n",
               errno != 0 ? (std::string(": ") + std::strerror(errno)).c_str() : "");
  return kFailed;
}

}  // namespace daitool

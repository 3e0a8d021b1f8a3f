// Checking member paths for extract (see member_path.h).
#include "member_path.h"

#include <cstring>
#include <vector>

namespace daitool {
namespace {

// Turns a member path into a relative path under the output directory, or into the reason it is
// refused. CheckMemberPath splits and resolves the path first, then judges what is left, passing
// each component through WindowsProblem when Windows rules are asked for. An empty string from
// either function means no objection, and the result is filled in only after the last check.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True for CON, NUL, COM1 ... with or without an extension (and with spaces
// before it, which Windows drops as well).
bool IsReservedDeviceName(const std::string& component) {
  // The name is cut at the first dot, so "com7.tar.gz" is tested as "COM7" and "con .txt" as
  // "CON"; "COM10" has five characters and passes.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = Upper(c);
  for (const char* name : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == name) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string WindowsProblem(const std::string& component) {
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and count as
  // control bytes.
  for (unsigned char c : component) {
    if (c < 0x20 || std::strchr("<>\"|?*", c) != nullptr) {
      return "component '" + component + "' holds a character Windows does not allow in names";
    }
    if (c == ':') return "component '" + component + "' names a drive or a data stream";
  }
  if (IsReservedDeviceName(component)) {
    return "component '" + component + "' is a reserved device name";
  }
  // back() needs a non-empty component; CheckMemberPath keeps no empty ones.
  const char last = component.back();
  if (last == '.' || last == ' ') {
    return "component '" + component + "' ends in a dot or a space, which Windows drops";
  }
  return std::string();
}

}  // namespace

std::string CheckMemberPath(const std::string& member, bool windowsRules, std::string* relative) {
  relative->clear();
  std::string path = member;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (!path.empty() && path[0] == '/') return "it is an absolute path";
  std::vector<std::string> kept;
  std::size_t start = 0;
  // With <= the text after the last separator is handled too; start then becomes size + 1 and ends
  // the loop. "ani\..\x\.\hero.ani" leaves x and hero.ani.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (kept.empty()) return "its '..' would leave the output directory";
      kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  if (kept.empty()) return "it names no file";
  // Tested after ".." is applied, so "x\..\C:\a" is caught as well.
  if (kept[0].size() >= 2 && kept[0][1] == ':') return "it names a drive";
  if (windowsRules) {
    for (const std::string& component : kept) {
      const std::string problem = WindowsProblem(component);
      if (!problem.empty()) return problem;
    }
  }
  for (const std::string& component : kept) {
    if (!relative->empty()) *relative += '/';
    *relative += component;
  }
  return std::string();
}

}  // namespace daitool

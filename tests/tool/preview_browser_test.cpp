// The preview page in a real browser: headless Chromium loads the page of the
// example pack from its file and is driven over its DevTools pipe. Checked:
// every picture decoded (the page's status), the frame under the picture,
// the keyboard (Left and Right step, Space plays and pauses), that playing
// advances the frames and pausing stops them, a page with a missing frame,
// and a screenshot of the right size that shows the frame.
//
// Set DAI_PREVIEW_SCREENSHOT to a file name to keep the screenshot
// (scripts/docs-screenshot makes docs/preview.png so). Without a browser the
// test is skipped, unless DAI_REQUIRE_BROWSER is set (CI), where it fails.
//
// POSIX only: the pipe protocol needs inherited descriptors 3 and 4, and the
// Windows build's tests run under Wine, where no browser runs.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

using Clock = std::chrono::steady_clock;

std::string FindChromium() {
  if (const char* chosen = std::getenv("DAI_CHROMIUM")) return chosen;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = dir + "/" + name;
      if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The string after "key": in a message (JSON escapes undone, \u00XX as one
// byte); empty when there is none.
std::string StringField(const std::string& message, const std::string& key) {
  std::size_t at = message.find("\"" + key + "\":\"");
  if (at == std::string::npos) return std::string();
  at += key.size() + 4;
  std::string out;
  for (; at < message.size() && message[at] != '"'; ++at) {
    if (message[at] != '\\' || at + 1 >= message.size()) {
      out += message[at];
      continue;
    }
    const char e = message[++at];
    if (e == 'n') {
      out += '\n';
    } else if (e == 'u' && at + 4 < message.size()) {
      out += static_cast<char>(std::stoi(message.substr(at + 1, 4), nullptr, 16));
      at += 4;
    } else {
      out += e;
    }
  }
  return out;
}

// Chromium with --remote-debugging-pipe: commands go in on its descriptor 3,
// answers and events come out on 4, each a JSON text ended by a NUL.
class Browser {
 public:
  ~Browser() { Stop(); }

  bool Start(const std::string& exe, const std::string& profile, const std::string& log) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> args{exe,
                                  "--headless",
                                  "--remote-debugging-pipe",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--hide-scrollbars",
                                  "--user-data-dir=" + profile};
    // The sandbox refuses to run as root; elsewhere it stays on.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setpgid(0, 0);  // its helper processes go with it on a forced stop
      const int commands = fcntl(in[0], F_DUPFD_CLOEXEC, 10);
      const int answers = fcntl(out[1], F_DUPFD_CLOEXEC, 10);
      const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (commands < 0 || answers < 0 || dup2(commands, 3) < 0 || dup2(answers, 4) < 0) _exit(127);
      if (logFile >= 0) {
        dup2(logFile, 1);
        dup2(logFile, 2);
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    return true;
  }

  // Sends a command and returns its answer; empty after 30 seconds without one.
  std::string Call(const std::string& method, const std::string& params = "{}",
                   const std::string& session = std::string()) {
    const int id = nextId_++;
    std::string message =
        "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (!session.empty()) message += ",\"sessionId\":\"" + session + "\"";
    message += "}";
    message.push_back('\0');
    if (write(toBrowser_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
      return std::string();
    }
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
      for (std::size_t end; (end = buffer_.find('\0')) != std::string::npos;) {
        std::string answer = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (answer.compare(0, prefix.size(), prefix) == 0) return answer;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::string();
      pollfd p{fromBrowser_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::string();
      char chunk[65536];
      const ssize_t n = read(fromBrowser_, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void Stop() {
    if (pid_ <= 0) return;
    Call("Browser.close");
    close(toBrowser_);
    close(fromBrowser_);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int nextId_ = 1;
  std::string buffer_;
};

// One page open in the browser.
class Page {
 public:
  Page(Browser* browser, const std::string& file) : browser_(browser) {
    const std::string target = StringField(
        browser->Call("Target.createTarget", "{\"url\":" + JsonQuote("file://" + file) + "}"),
        "targetId");
    session_ =
        StringField(browser->Call("Target.attachToTarget",
                                  "{\"targetId\":" + JsonQuote(target) + ",\"flatten\":true}"),
                    "sessionId");
    Call("Emulation.setDeviceMetricsOverride",
         "{\"width\":1000,\"height\":700,\"deviceScaleFactor\":1,\"mobile\":false}");
    Call("Page.bringToFront");
  }
  bool Attached() const { return !session_.empty(); }
  std::string Call(const std::string& method, const std::string& params = "{}") {
    return browser_->Call(method, params, session_);
  }
  // The value of a script expression, as a string.
  std::string Eval(const std::string& expression) {
    return StringField(
        Call("Runtime.evaluate", "{\"expression\":" + JsonQuote("String(" + expression + ")") +
                                     ",\"returnByValue\":true}"),
        "value");
  }
  // Waits up to seconds for expression to have a value other than notThis.
  // While the page is still being loaded there is no value (or the blank
  // page's "undefined"), which counts as not there yet.
  std::string WaitWhile(const std::string& expression, const std::string& notThis, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string value = Eval(expression);
    while ((value == notThis || value.empty() || value == "undefined") && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      value = Eval(expression);
    }
    return value;
  }
  void Key(const std::string& key, int code) {
    const std::string text = key == " " ? ",\"text\":\" \"" : "";
    const std::string keyCode = key == " " ? "Space" : key;
    for (const char* type : {"keyDown", "keyUp"}) {
      Call("Input.dispatchKeyEvent", std::string("{\"type\":\"") + type + "\",\"key\":" +
                                         JsonQuote(key) + ",\"code\":" + JsonQuote(keyCode) +
                                         ",\"windowsVirtualKeyCode\":" + std::to_string(code) +
                                         (std::string(type) == "keyDown" ? text : "") + "}");
    }
  }

 private:
  Browser* browser_;
  std::string session_;
};

class PreviewBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = FindChromium();
    if (exe_.empty()) {
      if (std::getenv("DAI_REQUIRE_BROWSER") != nullptr) {
        FAIL() << "no Chromium found (DAI_REQUIRE_BROWSER is set): install it with "
                  "scripts/install-deps.sh --browser";
      }
      GTEST_SKIP() << "no Chromium found on PATH (or DAI_CHROMIUM): the page is not tested in "
                      "a browser; install it with scripts/install-deps.sh --browser";
    }
    signal(SIGPIPE, SIG_IGN);  // a browser that dies makes writes fail, not the test
    ASSERT_TRUE(browser_.Start(exe_, dir_.File("profile"), dir_.File("browser.log")));
  }
  // Packs examples/data (ani and art, or art from artDir) and writes the page.
  std::string ExamplePage(const std::string& name, const std::string& artDir = std::string()) {
    std::vector<std::string> pack{"pack", name + ".mpq", "-C", ExamplesDir(), "ani"};
    if (artDir.empty()) {
      pack.insert(pack.end(), {"art"});
    } else {
      pack.insert(pack.end(), {"-C", artDir, "art"});
    }
    ToolRun run = Daitool(pack, dir_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    run = Daitool(
        {"preview", name + ".mpq", "ani\\hero.ani", "-o", name + ".html", "--allow-missing"},
        dir_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    return std::filesystem::absolute(dir_.File(name + ".html")).string();
  }

  TempDir dir_;
  std::string exe_;
  Browser browser_;
};

TEST_F(PreviewBrowser, PageDecodesEveryFramePlaysAndPauses) {
  Page page(&browser_, ExamplePage("hero"));
  ASSERT_TRUE(page.Attached()) << "cannot attach to the page; see " << dir_.File("browser.log");
  ASSERT_EQ(page.WaitWhile("document.body.dataset.status", "loading", 20), "ready");
  EXPECT_EQ(page.Eval("document.getElementById('status').textContent"),
            "{\"status\":\"ready\",\"images\":9,\"decoded\":9,\"failed\":0,\"placeholders\":0,"
            "\"animations\":3}");
  // The list, and the first animation's sheet: every picture drawn at its size.
  EXPECT_EQ(page.Eval("[...document.querySelectorAll('#animations li')].map(l => l.textContent)"),
            "Walk4,Idle2,Attack3");
  EXPECT_EQ(page.Eval("document.querySelectorAll('#sheet img').length"), "4");
  EXPECT_EQ(page.Eval("[...document.images].every(i => i.complete && i.naturalWidth === 48)"),
            "true");
  EXPECT_EQ(page.Eval("document.getElementById('frame-path').textContent"),
            "art\\hero\\walk0001.bmp");

  // The screenshot: the page's size, and the frame (its magenta background at
  // five times its size) on it.
  const std::string shot =
      StringField(page.Call("Page.captureScreenshot", "{\"format\":\"png\"}"), "data");
  daitool::Image image;
  std::string reason;
  ASSERT_TRUE(daitool::DecodeImage(Base64Decode(shot), &image, &reason)) << reason;
  EXPECT_EQ(image.width, 1000);
  EXPECT_EQ(image.height, 700);
  std::set<std::uint32_t> colours;
  std::size_t magenta = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      colours.insert(image.Pixel(x, y));
      if (image.Pixel(x, y) == 0xFF00FFFFu) ++magenta;
    }
  }
  EXPECT_GT(colours.size(), 10u);
  EXPECT_GT(magenta, 30000u);
  if (const char* keep = std::getenv("DAI_PREVIEW_SCREENSHOT")) {
    dai_test::WriteFile(keep, Base64Decode(shot));
  }

  // Right and Left step.
  page.Key("ArrowRight", 39);
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.frame"), "1");
  EXPECT_EQ(page.Eval("document.getElementById('frame-path').textContent"),
            "art\\hero\\walk0002.bmp");
  page.Key("ArrowLeft", 37);
  page.Key("ArrowLeft", 37);
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.frame"), "3");

  // Space plays: the frames advance, round the loop.
  page.Key(" ", 32);
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.playing"), "true");
  std::set<std::string> seen;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (seen.size() < 4 && Clock::now() < until) {
    seen.insert(page.Eval("document.getElementById('player').dataset.frame"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen.size(), 4u) << "frames seen while playing: " << seen.size();

  // Space again pauses: the frame stays.
  page.Key(" ", 32);
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.playing"), "false");
  const std::string paused = page.Eval("document.getElementById('player').dataset.frame");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // more than six frames at 8 fps
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.frame"), paused);

  // Without the loop, playing stops at the last frame. A click on a sheet
  // cell shows that frame.
  page.Eval("document.getElementById('loop').click()");
  page.Eval("document.querySelectorAll('#sheet .cell')[1].click()");
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.frame"), "1");
  page.Key(" ", 32);
  EXPECT_EQ(page.WaitWhile("document.getElementById('player').dataset.playing", "true", 10),
            "false");
  EXPECT_EQ(page.Eval("document.getElementById('player').dataset.frame"), "3");

  // Down selects the next animation.
  page.Key("ArrowDown", 40);
  EXPECT_EQ(page.Eval("document.getElementById('animation-name').textContent"), "Idle (2 frames)");
}

TEST_F(PreviewBrowser, MissingFrameIsAMarkedPlaceholder) {
  // The example frames without walk0003.bmp.
  namespace fs = std::filesystem;
  fs::create_directories(dir_.File("art-copy"));
  fs::copy(ExamplesDir() + "/art", dir_.File("art-copy/art"), fs::copy_options::recursive);
  fs::remove(dir_.File("art-copy/art/hero/walk0003.bmp"));
  Page page(&browser_, ExamplePage("gap", dir_.File("art-copy")));
  ASSERT_TRUE(page.Attached());
  ASSERT_EQ(page.WaitWhile("document.body.dataset.status", "loading", 20), "ready");
  EXPECT_EQ(page.Eval("JSON.parse(document.getElementById('status').textContent).placeholders"),
            "1");
  EXPECT_EQ(page.Eval("document.querySelectorAll('#sheet .placeholder').length"), "1");
  EXPECT_EQ(page.Eval("document.querySelector('#animations li.incomplete').textContent"), "Walk4");
  page.Key("ArrowRight", 39);
  page.Key("ArrowRight", 39);
  EXPECT_EQ(page.Eval("document.querySelector('#stage .placeholder').textContent"),
            "missing frameart\\hero\\walk0003.bmp: not found in gap.mpq");
}

}  // namespace
}  // namespace dai_tool_test

#endif  // !defined(_WIN32)

// A 0x1A byte (the end-of-text mark of old editors) ends a plain text index,
// on every platform: nothing after it is read, and it never becomes part of a
// name or a frame path.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dai/DaiResult.h"
#include "dai/IDai.h"
#include "support/test_support.h"

namespace dai {
namespace {

using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

constexpr char kMark = '\x1A';

TEST(EndOfText, EndsAPlainTextIndex) {
  const struct {
    const char* what;
    std::string text;
    unsigned long code;
    std::string back;  // the text written back from the binary form, LF line ends
  } cases[] = {
      {"after the last line",
       std::string("[Walk]\r\nFrameAmount=1\r\nFrame0=hero\\w1.bmp\r\n") + kMark + "[Junk]\r\n",
       DAI_OK, "[Walk]\nFrameAmount=1\nFrame0=hero\\w1.bmp\n"},
      {"right after a path",
       std::string("[Walk]\nFrameAmount=1\nFrame0=hero\\w1.bmp") + kMark +
           "more\n[Run]\nFrameAmount=1\nFrame0=r.bmp\n",
       DAI_OK, "[Walk]\nFrameAmount=1\nFrame0=hero\\w1.bmp\n"},
      {"inside a section",
       std::string("[Walk]\nFrameAmount=2\nFrame0=a.bmp\n") + kMark + "Frame1=b.bmp\n",
       DAI_E_NO_FRAME_LINE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("hero.ani"), c.text);
    std::unique_ptr<IDai> dai(IDai::CreateNew());
    ASSERT_TRUE(dai);
    unsigned long line = 0;
    ASSERT_EQ(dai->Ani2Dai(dir.File("hero.ani").c_str(), dir.File("hero.inx").c_str(), line),
              c.code);
    if (c.code != DAI_OK) continue;
    ASSERT_EQ(dai->Dai2Ani(dir.File("hero.inx").c_str(), dir.File("back.ani").c_str(), line),
              DAI_OK);
    std::string back;  // line ends as LF, whatever the writer used
    for (char ch : ReadFile(dir.File("back.ani"))) {
      if (ch != '\r') back += ch;
    }
    EXPECT_EQ(back.find('\x1A'), std::string::npos);
    EXPECT_NE(back.find(c.back), std::string::npos) << back;
    EXPECT_EQ(back.find("Run"), std::string::npos) << back;
  }
}

}  // namespace
}  // namespace dai

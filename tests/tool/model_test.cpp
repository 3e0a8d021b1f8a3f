// daitool's readings of the two text readers (text_model.h), which check,
// dump and the error positions of convert and locate rest on, built from the
// steps of the library's scans, against the library itself: the conversion of
// the plain file (its code and errorLine; the sections against the reference
// reading the conversion is tested with, support/conversion_oracle.h), and the
// in-pack loader on the file packed as a member. Every generated file must
// give the same result code, the same errorLine and the same sections.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "support/conversion_oracle.h"
#include "support/test_support.h"
#include "text_model.h"

namespace {

using daitool::ModelReading;

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.size() > 600 ? out.substr(0, 600) + "..." : out;
}

std::vector<std::string> Frames(const dai::FrameList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

std::vector<std::string> Frames(const daitool::ModelSection& s) {
  std::vector<std::string> out;
  for (const daitool::ModelFrame& f : s.frames) out.push_back(f.path);
  return out;
}

class ModelAgainstLibrary : public ::testing::Test {
 protected:
  ~ModelAgainstLibrary() override { dai::testing::ResetPackCache(); }

  void ExpectPlainAgrees(const std::string& bytes) {
    const std::string path = dir_.File("plain" + std::to_string(n_++) + ".ani");
    dai_test::WriteFile(path, bytes);
    dai::CIndexFile file;
    file.errorLine = -1;
    const unsigned long code =
        dai::ReadAniTextAndWriteDai(&file, path.c_str(), dir_.File("plain.dai").c_str());
    const ModelReading model = daitool::ModelPlainReader(bytes);
    const dai_test::OracleRead read = dai_test::OracleReadText(bytes);
    ASSERT_EQ(model.code, read.code) << Escaped(bytes);
    if (read.code != 0) {
      // A failure of the reading: the conversion reports it with its line.
      ASSERT_EQ(model.code, code) << Escaped(bytes);
      ASSERT_EQ(model.errorLine, file.errorLine) << Escaped(bytes);
      return;
    }
    // The text read fine (its encoding may still fail): no line is named.
    ASSERT_EQ(file.errorLine, -1) << Escaped(bytes);
    ASSERT_EQ(model.sections.size(), read.sections.size()) << Escaped(bytes);
    for (std::size_t i = 0; i < model.sections.size(); ++i) {
      EXPECT_EQ(model.sections[i].name, read.sections[i].name) << Escaped(bytes);
      EXPECT_EQ(Frames(model.sections[i]), read.sections[i].frames) << Escaped(bytes);
    }
  }

  void ExpectPackAgrees(const std::string& bytes) {
    const std::string pack = dir_.File("p" + std::to_string(n_++) + ".mpq");
    const dai::PackWriteResult written =
        dai::WritePack(pack, {dai::PackMember{"anim\\m.ani", {bytes.begin(), bytes.end()}}});
    ASSERT_TRUE(written.ok) << written.error;
    dai::CIndexFile file;
    const unsigned long code = file.Load("anim\\m.ani", pack.c_str());
    // Each pack stays open in the cache; the C runtime's streams are few.
    dai::testing::ResetPackCache();
    const ModelReading model = daitool::ModelPackLoader(bytes);
    ASSERT_EQ(model.code, code) << Escaped(bytes);
    if (code != 0) {
      ASSERT_EQ(model.errorLine, file.errorLine) << Escaped(bytes);
      return;
    }
    // A later section of the same name replaces the earlier one.
    std::map<std::uint32_t, std::vector<std::string>> expected;
    for (const daitool::ModelSection& s : model.sections) {
      expected[dai::NameHash(s.name.c_str())] = Frames(s);
    }
    ASSERT_TRUE(file.aniTable);
    std::map<std::uint32_t, std::vector<std::string>> actual;
    for (const auto& entry : *file.aniTable) actual[entry.hash] = Frames(entry.frames);
    EXPECT_EQ(expected, actual) << Escaped(bytes);
  }

  void ExpectBothAgree(const std::string& bytes) {
    ExpectPlainAgrees(bytes);
    ExpectPackAgrees(bytes);
  }

  dai_test::TempDir dir_;
  int n_ = 0;
};

// Files that show each difference between the readers, and each limit.
TEST_F(ModelAgainstLibrary, ChosenFiles) {
  const std::string longWord(1100, 'w');
  const std::string longName(300, 'n');
  const char* const files[] = {
      "",
      "; only a comment line here\n",
      "; a long enough first line\n[a]\nFrameAmount=1\nFrame0=x.bmp\n\n; b\n[b]\nFrameAmount=2\n"
      "Frame0=y.bmp\nFrame2=z.bmp\n",
      "; a long enough first line\r\n[a]\r\nFrameAmount=1\r\nFrame0=x.bmp\r\n\r\n; b\r\n[b]\r\n"
      "FrameAmount=2\r\nFrame0=y.bmp\r\nFrame2=z.bmp\r\n",
      "[Walk]\nFrameAmount=1\nFrame0=w.bmp\n",
      "[Walk]\r\nFrameAmount=1\r\nFrame0=w.bmp\r\n",
      "[Walk1234]\nFrameAmount=1\nFrame0=w.bmp\n",
      "; comments first\n  [Run]\nFrameAmount=1\nFrame0=r.bmp\n",
      "; comments first\n; [Old]\n[New]\nFrameAmount=0\n",
      "; comments first\n[ Swim]\nFrameAmount=1\nFrame0=s.bmp\n",
      "; comments first\n[A]\nFrameAmount=2\nFrame0=my file.bmp\nFrame1=b.bmp\n",
      "; comments first\n[A]\nFrameAmount=1\nFrame0=\nFrame1=b.bmp\n[B]\nFrameAmount=0\n",
      "; comments first\n[A] FrameAmount=1 Frame0=inline.bmp\n",
      "; comments first\n[A]\nFrameAmount=1\nFrame0=a.bmp trailing words\n[B]\nFrameAmount=0\n",
      "; comments first\n[A]\nFrameAmount=-1\n",
      "; comments first\n[A]\nFrameAmount=256\n",
      "; comments first\n[A]\nFrameAmount=99999999999\n",
      "; comments first\n[A]\nFrameAmount=1\nFrame00=a.bmp\n",
      "; comments first\n[A\nFrameAmount=1\n",
      "; comments "
      "first\n[walk]\nFrameAmount=1\nFrame0=1.bmp\n[WALK]\nFrameAmount=1\nFrame0=2.bmp\n",
      "; comments first\n[A]\nFrameAmount=1\n\nFrame0=a.bmp\n",
  };
  for (const char* f : files) ExpectBothAgree(f);
  ExpectBothAgree("; comments first\n" + longWord + "\n[A]\nFrameAmount=0\n");
  ExpectBothAgree("; comments first\n[A]" + longWord + "\nFrameAmount=0\n");
  ExpectBothAgree("; comments first\n[" + longName + "]\nFrameAmount=0\n");
  ExpectBothAgree("; comments first\n[A]\nFrameAmount=1\nFrame0=" + longName + "\n");
  std::string many = "; comments first\n[Many]\nFrameAmount=255\n";
  for (int k = 0; k < 255; ++k) many += "Frame" + std::to_string(k) + "=f.bmp\n";
  ExpectBothAgree(many);
  ExpectBothAgree(std::string("; comments first\n[A]\nFrameAmount=1\nFrame0=a\0b.bmp\n", 46));
  // A first line that descrambles to a NUL ends the member for the loader,
  // though its stored byte is not one: the section after it is not read.
  ExpectBothAgree(std::string("\0xxxxxxxxxx\n[A]\nFrameAmount=0\n", 30));
}

// Files put together from the pieces above at random (a fixed seed): the
// replays must agree with the library on every one.
TEST_F(ModelAgainstLibrary, GeneratedFiles) {
  const char* const pieces[] = {
      "[Walk]",
      "[walk]",
      "  [Run]",
      "[ Swim]",
      "[bad",
      "[]",
      "[",
      "; [Old]",
      ";c",
      "[a]x",
      "[Walk]FrameAmount=1",
      "FrameAmount=0",
      "FrameAmount=1",
      "FrameAmount=2",
      "FrameAmount= 2",
      " FrameAmount=1",
      "FrameAmount=",
      "FrameAmount=-1",
      "FrameAmount=256",
      "FrameAmount=1 Frame0=inline.bmp",
      "Frame0=a.bmp",
      "Frame1=b.bmp",
      "Frame2=c.bmp",
      "Frame0=my file.bmp",
      "Frame0=",
      "Frame0= spaced.bmp",
      "  Frame0=ind.bmp",
      "Frame00=z.bmp",
      "Frame1=b.bmp ; note",
      "Frame0=C:\\art\\d.bmp",
      "",
      "   ",
      "text words here",
      "\t",
      "; a comment long enough",
      "[LongerName]",
  };
  const std::size_t pieceCount = sizeof pieces / sizeof pieces[0];
  std::mt19937 random(20060);
  for (int i = 0; i < 400; ++i) {
    std::string bytes;
    if (random() % 2 == 0) bytes = "; a first line of some length\n";
    const int lines = 1 + static_cast<int>(random() % 12);
    for (int l = 0; l < lines; ++l) {
      bytes += pieces[random() % pieceCount];
      const unsigned end = random() % 5;
      bytes += end == 0 ? "\r\n" : "\n";
    }
    if (random() % 4 == 0 && !bytes.empty()) bytes.pop_back();  // no final line end
    ExpectBothAgree(bytes);
    if (HasFatalFailure() || HasFailure()) break;
  }
}

}  // namespace

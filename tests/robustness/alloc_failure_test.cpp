// Allocation-failure injection: every exported operation and every reader and
// writer runs with its k-th allocation failing (and every later one), for
// k = 1, 2, ... until a run no longer reaches the failure. A failing run
// returns 2 (null from a factory; InsertFrame changes nothing), leaks nothing,
// and leaves the object usable: the same call then succeeds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/manager.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "robustness_support.h"
#include "support/counting_allocator.h"

namespace dai_robustness {
namespace {

using dai_test::LiveBytes;

bool Empty(const dai::CIndexFile& file) {
  return !file.aniTable && !file.lookupIndex && !file.conversionIndex;
}

class AllocationFailure : public RobustnessTest {};

TEST_F(AllocationFailure, FactoriesReturnNullAndLeaveNothingBehind) {
  const long long baseline = LiveBytes();
  IDai* manager = nullptr;
  const long daiRuns = ForEachFault(
      Fault::kAllocation, [] {},
      [&] {
        manager = IDai::CreateNew();
        return manager ? DAI_OK : DAI_E_GENERAL;
      },
      [&](bool failed, unsigned long) {
        if (failed) {
          EXPECT_EQ(manager, nullptr);
          EXPECT_EQ(LiveBytes(), baseline);
        } else {
          ASSERT_NE(manager, nullptr);
          EXPECT_EQ(manager->Locate("a.ani", "x", nullptr), DAI_E_GENERAL);
          delete manager;
          EXPECT_EQ(LiveBytes(), baseline);
        }
      });
  EXPECT_GE(daiRuns, 1);

  IFrameSet* set = nullptr;
  const long setRuns = ForEachFault(
      Fault::kAllocation, [] {},
      [&] {
        set = IFrameSet::CreateNew();
        return set ? DAI_OK : DAI_E_GENERAL;
      },
      [&](bool failed, unsigned long) {
        if (failed) {
          EXPECT_EQ(set, nullptr);
          EXPECT_EQ(LiveBytes(), baseline);
        } else {
          ASSERT_NE(set, nullptr);
          set->InsertFrame("a");
          EXPECT_EQ(set->GetFrameAmount(), 1u);
          delete set;
          EXPECT_EQ(LiveBytes(), baseline);
        }
      });
  EXPECT_GE(setRuns, 1);
}

// InsertFrame on sets of several sizes, so that both the copy and the growth
// of the array fail somewhere.
TEST_F(AllocationFailure, InsertFrameLeavesTheSetUnchanged) {
  for (int size : {0, 1, 2, 3, 4, 7, 8, 15, 16, 31, 32}) {
    SCOPED_TRACE("a set of " + std::to_string(size) + " frames");
    std::unique_ptr<IFrameSet> set;
    std::vector<std::string> before;
    long long baseline = 0;
    const long runs = ForEachFault(
        Fault::kAllocation,
        [&] {
          set.reset();
          baseline = LiveBytes();
          set.reset(IFrameSet::CreateNew());
          for (int i = 0; i < size; ++i) set->InsertFrame(("frame" + std::to_string(i)).c_str());
          before = FramesOf(set.get());
        },
        [&] {
          set->InsertFrame("a somewhat longer frame path\\walk0001.bmp");
          return DAI_OK;
        },
        [&](bool failed, unsigned long) {
          std::vector<std::string> expected = before;
          if (failed) {
            EXPECT_EQ(FramesOf(set.get()), expected);
          } else {
            expected.push_back("a somewhat longer frame path\\walk0001.bmp");
            EXPECT_EQ(FramesOf(set.get()), expected);
          }
          // Usable: the next insertion works.
          set->InsertFrame("next");
          expected.push_back("next");
          EXPECT_EQ(FramesOf(set.get()), expected);
          set.reset();
          EXPECT_EQ(LiveBytes(), baseline);
        });
    EXPECT_GE(runs, 1);
  }
}

struct MemberCase {
  const char* member;
  bool binary;
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.member; }

class ManagerLoad : public AllocationFailure, public ::testing::WithParamInterface<MemberCase> {};

// Load of a text and of a binary member, into a manager that holds the other
// member already.
TEST_P(ManagerLoad, FailsWithTwoAndLeavesTheManagerAsItWas) {
  const MemberCase param = GetParam();
  const std::string pack = WriteSamplePack();
  const char* other = param.binary ? kTextMember : kBinaryMember;
  std::unique_ptr<IDai> manager;
  dai::CDai* cdai = nullptr;
  long long baseline = 0;
  const long runs = ForEachFault(
      Fault::kAllocation,
      [&] {
        // A new manager each time, holding one file, so that its array has
        // to grow for the second (and the pack's files are cached).
        manager.reset();
        dai::testing::ResetPackCache();
        baseline = LiveBytes();
        manager.reset(IDai::CreateNew());
        cdai = static_cast<dai::CDai*>(manager.get());
        ASSERT_EQ(manager->Load(other, 0, pack.c_str()), DAI_OK);
      },
      [&] { return manager->Load(param.member, 0, pack.c_str()); },
      [&](bool failed, unsigned long code) {
        std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
        if (failed) {
          EXPECT_EQ(code, DAI_E_GENERAL);
          EXPECT_EQ(cdai->LoadedCount(), 1u);
          EXPECT_EQ(manager->Locate(param.member, "Walk", set.get()), DAI_E_NOT_FOUND);
          ASSERT_EQ(manager->Load(param.member, 0, pack.c_str()), DAI_OK);
        } else {
          ASSERT_EQ(code, DAI_OK);
        }
        EXPECT_EQ(cdai->LoadedCount(), 2u);
        ASSERT_EQ(manager->Locate(param.member, "Run", set.get()), DAI_OK);
        const Expected& run = SampleSections()[1];
        EXPECT_EQ(FramesOf(set.get()), param.binary ? run.binaryFrames : run.textFrames);
        ASSERT_EQ(manager->Locate(other, "Walk", set.get()), DAI_OK);
        EXPECT_EQ(FramesOf(set.get()), SampleSections()[0].textFrames);
        set.reset();
        manager.reset();
        dai::testing::ResetPackCache();
        EXPECT_EQ(LiveBytes(), baseline);
      });
  EXPECT_GE(runs, 3);
}

INSTANTIATE_TEST_SUITE_P(TextAndBinary, ManagerLoad,
                         ::testing::Values(MemberCase{kTextMember, false},
                                           MemberCase{kBinaryMember, true}),
                         [](const ::testing::TestParamInfo<MemberCase>& info) {
                           return std::string(info.param.binary ? "Binary" : "Text");
                         });

// Locate in a text and in a binary file: the frame copies are the only
// allocations; a look-up that cannot store a frame reports 2.
TEST_F(AllocationFailure, LocateReportsAFrameItCouldNotStore) {
  const std::string pack = WriteSamplePack();
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  ASSERT_EQ(manager->Load(kTextMember, 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(manager->Load(kBinaryMember, 0, pack.c_str()), DAI_OK);
  for (const MemberCase& c : {MemberCase{kTextMember, false}, MemberCase{kBinaryMember, true}}) {
    SCOPED_TRACE(c.member);
    const Expected& walk = SampleSections()[0];
    const std::vector<std::string>& frames = c.binary ? walk.binaryFrames : walk.textFrames;
    std::unique_ptr<IFrameSet> set;
    long long baseline = 0;
    const long runs = ForEachFault(
        Fault::kAllocation,
        [&] {
          set.reset();
          baseline = LiveBytes();
          set.reset(IFrameSet::CreateNew());
          set->InsertFrame("stale");
        },
        [&] { return manager->Locate(c.member, "walk", set.get()); },
        [&](bool failed, unsigned long code) {
          if (failed) {
            EXPECT_EQ(code, DAI_E_GENERAL);
          } else {
            EXPECT_EQ(code, DAI_OK);
          }
          ASSERT_EQ(manager->Locate(c.member, "walk", set.get()), DAI_OK);
          EXPECT_EQ(FramesOf(set.get()), frames);
          set.reset();
          EXPECT_EQ(LiveBytes(), baseline);
        });
    EXPECT_GE(runs, static_cast<long>(frames.size()));
  }
}

// UnLoad and Clear release memory and need none.
TEST_F(AllocationFailure, UnLoadAndClearNeedNoMemory) {
  const std::string pack = WriteSamplePack();
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  auto* cdai = static_cast<dai::CDai*>(manager.get());
  const long unloadRuns = ForEachFault(
      Fault::kAllocation,
      [&] {
        ASSERT_EQ(manager->Load(kTextMember, 0, pack.c_str()), DAI_OK);
        ASSERT_EQ(manager->Load(kBinaryMember, 0, pack.c_str()), DAI_OK);
      },
      [&] {
        manager->UnLoad(kTextMember);
        return DAI_OK;
      },
      [&](bool, unsigned long) {
        EXPECT_EQ(cdai->LoadedCount(), 1u);
        manager->UnLoad(kBinaryMember);
      });
  EXPECT_EQ(unloadRuns, 0);
  const long clearRuns = ForEachFault(
      Fault::kAllocation,
      [&] {
        ASSERT_EQ(manager->Load(kTextMember, 0, pack.c_str()), DAI_OK);
        ASSERT_EQ(manager->Load(kBinaryMember, 0, pack.c_str()), DAI_OK);
      },
      [&] {
        manager->Clear();
        return DAI_OK;
      },
      [&](bool, unsigned long) { EXPECT_EQ(cdai->LoadedCount(), 0u); });
  EXPECT_EQ(clearRuns, 0);
}

// Both conversions, into a target that exists: a failed one leaves it as it
// was and no temporary file behind.
TEST_F(AllocationFailure, ConversionsFailWithTwoAndKeepTheTarget) {
  const std::string text = WriteSampleText();
  const std::string binary = WriteSampleBinary();
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 0;
  const std::string expectedBinary = Path("ref/target.dai");
  dai_test::WriteFile(expectedBinary, "");
  const std::string expectedText = Path("reference.ani");
  ASSERT_EQ(manager->Ani2Dai(text.c_str(), expectedBinary.c_str(), line), DAI_OK);
  ASSERT_EQ(manager->Dai2Ani(binary.c_str(), expectedText.c_str(), line), DAI_OK);

  struct Conversion {
    const char* what;
    bool toBinary;
    std::string in;
    std::string target;
    std::string reference;
  };
  // The reference binary has the target's stem, so the bytes compare.
  const std::vector<Conversion> conversions = {
      {"Ani2Dai", true, text, Path("target.dai"), expectedBinary},
      {"Dai2Ani", false, binary, Path("out.ani"), expectedText},
  };
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.what);
    long long baseline = 0;
    const long runs = ForEachFault(
        Fault::kAllocation,
        [&] {
          dai_test::WriteFile(c.target, "keep");
          baseline = LiveBytes();
          line = 99;
        },
        [&] {
          return c.toBinary ? manager->Ani2Dai(c.in.c_str(), c.target.c_str(), line)
                            : manager->Dai2Ani(c.in.c_str(), c.target.c_str(), line);
        },
        [&](bool failed, unsigned long code) {
          // A text reader that runs out of memory in a section reports where
          // it stood, as for any other failure in a section.
          if (code == DAI_OK || !c.toBinary) {
            EXPECT_EQ(line, 0u);
          } else {
            EXPECT_LE(line, 20u);
          }
          EXPECT_EQ(LiveBytes(), baseline);
          EXPECT_TRUE(TemporaryFiles().empty());
          if (failed) {
            EXPECT_EQ(code, DAI_E_GENERAL);
            EXPECT_EQ(dai_test::ReadFile(c.target), "keep");
            code = c.toBinary ? manager->Ani2Dai(c.in.c_str(), c.target.c_str(), line)
                              : manager->Dai2Ani(c.in.c_str(), c.target.c_str(), line);
          }
          ASSERT_EQ(code, DAI_OK);
          EXPECT_EQ(dai_test::ReadFile(c.target), dai_test::ReadFile(c.reference));
          EXPECT_EQ(LiveBytes(), baseline);
        });
    EXPECT_GE(runs, 5);
  }
}

// The four readers on one CIndexFile: a failure leaves it empty, and the same
// read then succeeds on it.
TEST_F(AllocationFailure, ReadersFailWithTwoAndLeaveTheObjectEmpty) {
  const std::string pack = WriteSamplePack();
  const std::string text = WriteSampleText();
  const std::string binary = WriteSampleBinary();
  struct Reader {
    const char* what;
    std::function<unsigned long(dai::CIndexFile&)> read;
    std::function<void(const dai::CIndexFile&)> verify;
  };
  const auto verifyTable = [](const dai::CIndexFile& file) {
    ASSERT_TRUE(file.aniTable);
    EXPECT_EQ(file.aniTable->size(), SampleSections().size());
  };
  const auto verifyLookup = [](const dai::CIndexFile& file) {
    ASSERT_TRUE(file.lookupIndex);
    EXPECT_EQ(file.lookupIndex->lookup.size(), SampleSections().size());
  };
  const auto verifyConversion = [](const dai::CIndexFile& file) {
    ASSERT_TRUE(file.conversionIndex);
    EXPECT_EQ(file.conversionIndex->entries.size(), SampleSections().size());
  };
  const std::vector<Reader> readers = {
      {"LoadAni", [&](dai::CIndexFile& f) { return f.LoadAni(kTextMember, pack.c_str()); },
       verifyTable},
      {"LoadInx",
       [&](dai::CIndexFile& f) {
         std::strcpy(f.stem, "HERO");
         return f.LoadInx(kBinaryMember, pack.c_str());
       },
       verifyLookup},
      {"ReadDai", [&](dai::CIndexFile& f) { return f.ReadDai(binary.c_str()); }, verifyConversion},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<dai::CIndexFile> file;
    long long baseline = 0;
    const long runs = ForEachFault(
        Fault::kAllocation,
        [&] {
          file.reset();
          dai::testing::ResetPackCache();
          baseline = LiveBytes();
          file.reset(new (std::nothrow) dai::CIndexFile());
          // Something to clear: the reader must drop it.
          ASSERT_EQ(file->ReadDai(binary.c_str()), DAI_OK);
        },
        [&] { return r.read(*file); },
        [&](bool failed, unsigned long code) {
          if (failed) {
            EXPECT_EQ(code, DAI_E_GENERAL);
            EXPECT_TRUE(Empty(*file));
            code = r.read(*file);
          }
          ASSERT_EQ(code, DAI_OK);
          r.verify(*file);
          file.reset();
          dai::testing::ResetPackCache();
          EXPECT_EQ(LiveBytes(), baseline);
        });
    EXPECT_GE(runs, 3);
  }
}

// The two writers, into a target that exists.
TEST_F(AllocationFailure, WritersFailWithTwoAndKeepTheTarget) {
  const std::string text = WriteSampleText();
  const std::string binary = WriteSampleBinary("out");
  const std::string reference = Path("reference.ani");
  {
    dai::CIndexFile file;
    ASSERT_EQ(file.ReadDai(binary.c_str()), DAI_OK);
    ASSERT_EQ(file.WriteAni(reference.c_str()), DAI_OK);
  }
  const std::string target = Path("out.dai");
  const std::string textTarget = Path("out.ani");
  const std::string binaryBytes = dai_test::ReadFile(binary);

  std::unique_ptr<dai::CIndexFile> file;
  long long baseline = 0;
  const long daiRuns = ForEachFault(
      Fault::kAllocation,
      [&] {
        file.reset();
        dai_test::WriteFile(target, "keep");
        baseline = LiveBytes();
        file.reset(new (std::nothrow) dai::CIndexFile());
      },
      [&] { return dai::ReadAniTextAndWriteDai(file.get(), text.c_str(), target.c_str()); },
      [&](bool failed, unsigned long code) {
        EXPECT_TRUE(TemporaryFiles().empty());
        if (failed) {
          EXPECT_EQ(code, DAI_E_GENERAL);
          EXPECT_EQ(file->errorLine, 0);
          EXPECT_EQ(dai_test::ReadFile(target), "keep");
          code = dai::ReadAniTextAndWriteDai(file.get(), text.c_str(), target.c_str());
        }
        ASSERT_EQ(code, DAI_OK);
        EXPECT_EQ(dai_test::ReadFile(target), binaryBytes);
        file.reset();
        EXPECT_EQ(LiveBytes(), baseline);
      });
  EXPECT_GE(daiRuns, 5);

  // WriteAni clears the object after a failure once its output is open;
  // reading it again makes the write succeed.
  const long aniRuns = ForEachFault(
      Fault::kAllocation,
      [&] {
        file.reset();
        dai_test::WriteFile(textTarget, "keep");
        baseline = LiveBytes();
        file.reset(new (std::nothrow) dai::CIndexFile());
        ASSERT_EQ(file->ReadDai(binary.c_str()), DAI_OK);
      },
      [&] { return file->WriteAni(textTarget.c_str()); },
      [&](bool failed, unsigned long code) {
        EXPECT_TRUE(TemporaryFiles().empty());
        if (failed) {
          EXPECT_EQ(code, DAI_E_GENERAL);
          EXPECT_EQ(dai_test::ReadFile(textTarget), "keep");
          // A failure before the output was open leaves the object as it
          // was; one after it clears the object.
          if (Empty(*file)) {
            ASSERT_EQ(file->ReadDai(binary.c_str()), DAI_OK);
          } else {
            EXPECT_EQ(file->conversionIndex->entries.size(), SampleSections().size());
          }
          code = file->WriteAni(textTarget.c_str());
        }
        ASSERT_EQ(code, DAI_OK);
        EXPECT_EQ(dai_test::ReadFile(textTarget), dai_test::ReadFile(reference));
        file.reset();
        EXPECT_EQ(LiveBytes(), baseline);
      });
  EXPECT_GE(aniRuns, 1);
}

// The pack opener, with the pack not yet cached and with its files cached by
// one or two opens of another member: a failure gives null and the size
// untouched, and the same open then succeeds.
TEST_F(AllocationFailure, OpenMemberGivesNullAndStaysConsistent) {
  const std::string pack = WriteSamplePack();
  std::uint32_t expectedSize = 0;
  std::int64_t expectedStart = 0;
  {
    dai::File* stream = dai::OpenMember(kTextMember, pack.c_str(), &expectedSize);
    ASSERT_NE(stream, nullptr);
    expectedStart = stream->Tell();
    dai::testing::ResetPackCache();
  }
  // The pack not yet open, opened once (the next open makes its member
  // table), and opened twice (the table answers).
  for (int opened : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "pack opened " << opened << " times before");
    long long baseline = 0;
    std::uint32_t size = 0;
    dai::File* stream = nullptr;
    const long runs = ForEachFault(
        Fault::kAllocation,
        [&] {
          dai::testing::ResetPackCache();
          baseline = LiveBytes();
          for (int i = 0; i < opened; ++i) {
            std::uint32_t otherSize = 0;
            ASSERT_NE(dai::OpenMember("other\\last.bin", pack.c_str(), &otherSize), nullptr);
          }
          size = 0xABCD;
        },
        [&] {
          stream = dai::OpenMember(kTextMember, pack.c_str(), &size);
          return stream != nullptr ? DAI_OK : DAI_E_GENERAL;
        },
        [&](bool failed, unsigned long code) {
          if (failed) {
            EXPECT_EQ(code, DAI_E_GENERAL);
            EXPECT_EQ(size, 0xABCDu);
            stream = dai::OpenMember(kTextMember, pack.c_str(), &size);
          }
          ASSERT_NE(stream, nullptr);
          EXPECT_EQ(size, expectedSize);
          EXPECT_EQ(stream->Tell(), expectedStart);
          char line[dai::kMemberLineBuffer];
          EXPECT_STREQ(dai::ReadMemberLine(line, stream, static_cast<std::uint32_t>(expectedStart),
                                           size, true),
                       "; the hero's animations");
          EXPECT_EQ(dai::testing::PackCacheSize(), 2u);
          dai::testing::ResetPackCache();
          EXPECT_EQ(LiveBytes(), baseline);
        });
    // A pack whose member table is made answers without allocating.
    if (opened == 2) {
      EXPECT_EQ(runs, 0);
    } else {
      EXPECT_GE(runs, 1);
    }
  }
}

}  // namespace
}  // namespace dai_robustness

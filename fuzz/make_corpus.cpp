// Writes the seed corpora of the fuzz targets: hand-made edge cases of every
// format, and files made from them by the library's own writers (the binary
// writer, the text writer, the pack writer).
//
//   dai_fuzz_corpus DIR    writes DIR/<target>/seed-*; other files in DIR
//                          (regression inputs) are left alone
//
// Binary index seeds are written under the stem IN, the stem under which the
// targets read them, so their frame counts come back right.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/manager.h"
#include "dai/IDai.h"
#include "format_config.h"
#include "index/binary_format.h"
#include "hash/name_hash.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "platform/endian.h"
#include "support/binary_index_bytes.h"

namespace {

// The corpus root given on the command line. main sets it once, before the first Seed call, since
// Seed builds every path from it.
std::string g_out;
// The temporary directory from mkdtemp, without a trailing slash. It holds the intermediate index
// and pack files, which are overwritten from one round to the next and removed at the end of main.
std::string g_scratch;

// Does not return, so callers carry on without an else branch. It exits with 1; a wrong argument
// count exits with 2 from main.
void Die(const std::string& what) {
  std::fprintf(stderr, "dai_fuzz_corpus: %s\n", what.c_str());
  std::exit(1);
}

// Creates one level only, so the parent must exist already. EEXIST counts as success, because Seed
// calls this again for every file of a target and a second run finds the directories in place.
void MakeDir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Die("cannot create " + dir);
}

// Mode "wb" truncates, so running the tool again replaces old seeds of the same name, and no
// newline translation changes the bytes.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Die("cannot create " + path);
  // An empty seed is a valid seed: it skips the write and leaves a file of length zero.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    Die("cannot write " + path);
  }
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
  // every fwrite has succeeded.
  if (std::fclose(f) != 0) Die("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) Die("cannot read " + path);
  std::string bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

// The name must be unique within its target, since a second seed of the same name overwrites the
// first. That is why derived seeds get prefixes such as "written-" or suffixes such as the member
// choice.
void Seed(const char* target, const std::string& name, const std::string& bytes) {
  MakeDir(g_out + "/" + target);
  WriteFile(g_out + "/" + target + "/seed-" + name, bytes);
}

// Builds the lines for frames 0 to count - 1. Adding 1000 keeps the file numbers four digits wide:
// Frames(2, "anim\\big") gives Frame0=anim\big1000.bmp and Frame1=anim\big1001.bmp.
std::string Frames(int count, const char* prefix) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += "Frame" + std::to_string(k) + "=" + prefix + std::to_string(1000 + k) + ".bmp\n";
  }
  return text;
}

// The text seeds: what the writers produce and what hosts write by hand,
// with the edge cases of the format.
std::vector<std::pair<std::string, std::string>> TextSeeds() {
  // Order matters for the first two entries: main takes texts[0] and texts[1] for the fault seeds,
  // and PackSeeds puts texts[0] into a pack. Several entries sit in pairs around a limit: 254
  // frames are the most the binary form holds and 255 are refused, and a section name may have 259
  // characters but not 260.
  std::vector<std::pair<std::string, std::string>> seeds = {
      {"typical",
       "[Walk]\nFrameAmount=2\nFrame0=data\\ani\\walk0001.bmp\nFrame1=data\\ani\\walk0002.bmp\n\n"
       "[Run]\nFrameAmount=1\nFrame0=C:\\art\\run01.tga\n\n[Idle]\nFrameAmount=0\n\n"},
      {"crlf-comments",
       "; animations of the hero\r\n\r\n[Walk]\r\nFrameAmount=2\r\nFrame0=a/b/w01.bmp\r\n"
       "Frame1=a/b/w02.bmp\r\n; [old]\r\n[x]\r\nFrameAmount=1\r\nFrame0=x.y\r\n"},
      {"empty", ""},
      {"comments-only", "; nothing here\n;[a]\n\r\n"},
      {"no-bracket", "[Walk\nFrameAmount=1\nFrame0=a.bmp\n"},
      {"count-256", "[a]\nFrameAmount=256\n"},
      {"count-negative", "[a]\nFrameAmount=-1\n"},
      {"count-missing", "[a]\nFrame0=x.bmp\n"},
      {"count-huge", "[a]\nFrameAmount=99999999999\n"},
      {"frames-out-of-order", "[a]\nFrameAmount=3\nFrame0=a.b\nFrame2=c.d\nFrame1=e.f\n"},
      {"frame-leading-zero", "[a]\nFrameAmount=1\nFrame00=a.b\n"},
      {"mixed-readers",
       "[a]\nFrameAmount=1\nFrame0=x\n\n; comment [b]\n[b]\nFrameAmount=2\nFrame0=y\nFrame2=z\n"},
      {"same-line", "[x] FrameAmount=2 Frame0=a.b Frame1=c.d [y]FrameAmount=+1 Frame0=\te.f"},
      {"path-with-space", "[a]\nFrameAmount=2\nFrame0=my file.bmp\nFrame1=b.bmp\n"},
      {"indented-header", "  [a]\nFrameAmount=1\nFrame0=x.bmp\n"},
      {"duplicates", "[a]\nFrameAmount=1\nFrame0=one.bmp\n[A]\nFrameAmount=1\nFrame0=two.bmp\n"},
      {"short-names",
       "[a]\nFrameAmount=3\nFrame0=b\nFrame1=cd.e\nFrame2=\\f\\ghi.j\n[bc]\n"
       "FrameAmount=0\n"},
      {"empty-name", "[]\nFrameAmount=1\nFrame0=x.bmp\n"},
      {"no-stem", "[ok]\nFrameAmount=1\nFrame0=dir\\.bmp\n"},
      {"drive-only", "[ok]\nFrameAmount=1\nFrame0=C:\n"},
      {"dots-and-slashes",
       "[s]\nFrameAmount=3\nFrame0=a.b/c\nFrame1=..\\x.y.z\nFrame2=//\\\\server\\share\\f.g\n"},
      {"high-bytes", "[\x81\x5c\xe9]\nFrameAmount=1\nFrame0=\x82\\\x5c\x2e\xa0.bmp\n"},
      {"254-frames", "[big]\nFrameAmount=254\n" + Frames(254, "anim\\big")},
      {"255-frames", "[big]\nFrameAmount=255\n" + Frames(255, "anim\\big")},
      {"name-259", "[" + std::string(259, 'n') + "]\nFrameAmount=0\n"},
      {"name-260", "[" + std::string(260, 'n') + "]\nFrameAmount=0\n"},
      {"path-259", "[p]\nFrameAmount=1\nFrame0=" + std::string(250, 'd') + "\\f.bmp\n"},
      {"path-260", "[p]\nFrameAmount=1\nFrame0=" + std::string(260, 'p') + "\n"},
      {"dir-256", "[p]\nFrameAmount=1\nFrame0=" + std::string(255, 'd') + "\\f\n"},
      {"word-1024", std::string(1024, 'w') + "\n[a" + std::string(1100, 'b') + "]\n"},
      {"long-line", "[a]\nFrameAmount=1\nFrame0=" + std::string(1030, 'q') + "\n"},
      {"nul-byte", std::string("[a\0b]\nFrameAmount=1\nFrame0=x\0y\n", 28)},
  };
  return seeds;
}

// A binary index file as raw bytes, frame counts scrambled with the key
// "IN".
dai_test::BinaryIndexBytes Dai() { return dai_test::BinaryIndexBytes("IN", dai::kDaiVersion); }

// The first element must stay "hand-good", because main picks the bytes for its binary fault seeds
// by index 0.
std::vector<std::pair<std::string, std::string>> HandMadeBinarySeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  // Each table is preceded by its count: two bytes for directories, one for extensions, two for
  // stems, four for entries. The second argument of an EntryHead has to equal the number of Ref
  // calls after it, here 2 and then 1. The other seeds bend this layout.
  const std::string good = Dai()
                               .U16(1)
                               .Str("anim\\")
                               .U8(1)
                               .Str(".bmp")
                               .U16(1)
                               .Str("walk00")
                               .U32(2)
                               .EntryHead(0, 2, 0xFFFE, 'W', 'k')
                               .Ref({0, 0, 0, '0', '1', 0xEE})
                               .Ref({0, 0, 0xFFFF, 'x', 'y', 0xEE})
                               .EntryHead(1, 1, 0, 'x', 'y')
                               .Ref({0, 0, 0xFFFE, 'a', 'b', 0xEE})
                               .bytes();
  seeds.emplace_back("hand-good", good);
  // Dropping three bytes leaves the header and all tables whole, so a reader gets as far as the
  // last frame reference before the input runs out.
  seeds.emplace_back("hand-truncated", good.substr(0, good.size() - 3));
  std::string version = good;
  // The version is stored low byte first at offset 8. 2006 is 0x07D6, so writing 0xD7 there makes
  // 0x07D7, which is 2007. Nothing else differs from the good file, so the version alone decides
  // the result.
  version[8] = static_cast<char>(0xD7);
  seeds.emplace_back("hand-version-2007", version);
  // Ends right after the header, before the directory count, whereas the next seed has all four
  // counts present and zero.
  seeds.emplace_back("hand-header-only", Dai().bytes());
  seeds.emplace_back("hand-no-entries", Dai().U16(0).U8(0).U16(0).U32(0).bytes());
  // The stem table holds one string, so index 0 is the only one inside it; the entry asks for
  // 0xFFFD.
  seeds.emplace_back(
      "hand-bad-stem",
      Dai().U16(0).U8(0).U16(1).Str("ab").U32(1).EntryHead(0, 0, 0xFFFD, 'c', 'd').bytes());
  // With one directory, one extension and no stems, each frame reference breaks a different
  // table's range: extension 255, then directory 65535, then stem 7.
  seeds.emplace_back("hand-bad-frame-indices", Dai()
                                                   .U16(1)
                                                   .Str("d\\")
                                                   .U8(1)
                                                   .Str(".e")
                                                   .U16(0)
                                                   .U32(1)
                                                   .EntryHead(0, 3, 0xFFFF, 'n', 0)
                                                   .Ref({0, 255, 0xFFFF, 'a', 0, 0xEE})
                                                   .Ref({65535, 0, 0xFFFF, 'a', 0, 0xEE})
                                                   .Ref({0, 0, 7, 'a', 'b', 0xEE})
                                                   .bytes());
  // The two directory strings are spelled out as length and bytes through U16 and Raw instead of
  // Str: one of length 0, and "abc" of length 3. The frame refers to directory 1, "abc", which has
  // no trailing separator.
  seeds.emplace_back("hand-odd-strings", Dai()
                                             .U16(2)
                                             .U16(0)
                                             .U16(3)
                                             .Raw("abc")
                                             .U8(0)
                                             .U16(0)
                                             .U32(1)
                                             .EntryHead(0, 1, 0xFFFF, 'a', 0)
                                             .Ref({1, 0, 0xFFFF, 'b', 0, 0xEE})
                                             .bytes());
  // Announces 65535 directories and a first string of 65535 bytes, then ends. The counts have to
  // be checked against the bytes that are really there.
  seeds.emplace_back("hand-huge-counts", Dai().U16(65535).U16(65535).bytes());
  // Claims 4294967295 entries but supplies one head, which itself claims 255 frames and has none
  // after it.
  seeds.emplace_back(
      "hand-huge-entry-count",
      Dai().U16(0).U8(0).U16(0).U32(0xFFFFFFFFu).EntryHead(0, 255, 0xFFFF, 'a', 0).bytes());
  // A directory and a stem of 300 characters each exceed the 259 that a path may have, so joining
  // or copying them tests the limits of the destination buffers.
  seeds.emplace_back("hand-long-stem", Dai()
                                           .U16(1)
                                           .Str(std::string(300, 'd'))
                                           .U8(1)
                                           .Str(".x")
                                           .U16(1)
                                           .Str(std::string(300, 's'))
                                           .U32(2)
                                           .EntryHead(0, 1, 0xFFFF, 'a', 0)
                                           .Ref({0, 0, 0, 'y', 'z', 0xEE})
                                           .EntryHead(1, 0, 0, 'a', 'b')
                                           .bytes());
  seeds.emplace_back("hand-same-names", Dai()
                                            .U16(1)
                                            .Str("")
                                            .U8(1)
                                            .Str("")
                                            .U16(0)
                                            .U32(2)
                                            .EntryHead(0, 1, 0xFFFF, 'q', 'r')
                                            .Ref({0, 0, 0xFFFF, '1', 0, 0xEE})
                                            .EntryHead(1, 1, 0xFFFF, 'Q', 's')
                                            .Ref({0, 0, 0xFFFF, '2', 0, 0xEE})
                                            .bytes());
  return seeds;
}

// The fuzz_open_member input for a pack written by the pack writer: flags
// that make the target patch the companion hashes, magics and versions (the
// pack was written under another path), then the two files.
std::string OpenMemberInput(unsigned memberChoice, const std::string& index,
                            const std::string& data) {
  std::string input;
  // The low four bits switch on all the patching and the member choice starts at bit 4, so choice
  // 3 gives 0x3F.
  input.push_back(static_cast<char>(0x0F | (memberChoice << 4)));
  unsigned char length[2];
  // The index length, low byte first, tells the target where the index ends and the data begins:
  // 300 bytes are stored as 2C 01. Two bytes suffice only while the index stays below 65536 bytes.
  dai::StoreLE16(length, static_cast<std::uint16_t>(index.size()));
  input.append(reinterpret_cast<char*>(length), 2);
  return input + index + data;
}

void PackSeeds(const std::vector<std::pair<std::string, std::string>>& texts,
               const std::string& binary) {
  const std::vector<std::string> members = {"anim\\in.ani", "anim\\in.inx", "a",
                                            "data\\x\\walk0001.bmp"};
  // WritePack receives only the .mpq path, while the index is read back from p.idx beside it, so
  // both names must keep the same stem.
  const std::string pack = g_scratch + "/p.mpq";
  const std::string index = g_scratch + "/p.idx";
  struct Layout {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
  };
  // The last layout has a second use: the unpatched seed after the loop reads the files this
  // layout leaves behind. Appending a layout would change that seed too.
  const std::vector<Layout> layouts = {
      {"all-four",
       {{members[0], texts[0].second},
        {members[1], binary},
        {members[2], "x"},
        {members[3], "BM\x01\x02\x03\x04\x05\x06\x07\x08\x09"}}},
      {"empty-members", {{members[0], ""}, {members[2], ""}}},
      {"short-member", {{members[1], "abc"}, {members[0], "[a]\nFrameAmount=0\n"}}},
      {"one-member", {{members[3], std::string(100, 'z')}}},
      {"no-members", {}},
  };
  for (const Layout& layout : layouts) {
    std::vector<dai::PackMember> packMembers;
    for (const auto& m : layout.members) {
      packMembers.push_back(
          dai::PackMember{m.first, std::vector<unsigned char>(m.second.begin(), m.second.end())});
    }
    const dai::PackWriteResult result = dai::WritePack(pack, packMembers);
    if (!result.ok) Die(result.error);
    // The companion hashes depend on the scratch path; the target puts in
    // the right ones, so the seeds hold zeros and stay the same on every run.
    std::string indexBytes = ReadFile(index);
    std::string dataBytes = ReadFile(pack);
    // Bytes 8 to 11 hold the companion hash in both files. Replacing four bytes by four keeps the
    // sizes, and so every later offset.
    indexBytes.replace(8, 4, 4, '\0');
    dataBytes.replace(8, 4, 4, '\0');
    // All four choices are written for every layout, even where the chosen member is absent, so
    // the seeds cover failed look-ups as well as successful ones. With no members, every choice
    // misses.
    for (unsigned choice = 0; choice < 4; ++choice) {
      Seed("fuzz_open_member", std::string(layout.name) + "-" + std::to_string(choice),
           OpenMemberInput(choice, indexBytes, dataBytes));
    }
  }
  // Unpatched: the target keeps the zero hashes, and the header test fails.
  std::string indexBytes = ReadFile(index);
  std::string dataBytes = ReadFile(pack);
  indexBytes.replace(8, 4, 4, '\0');
  dataBytes.replace(8, 4, 4, '\0');
  // substr(1) drops the flag byte 0x0F and a zero byte takes its place; the length and both files
  // stay as they are. The count constructor is needed because a plain "\0" literal would convert
  // to an empty string.
  Seed("fuzz_open_member", "unpatched",
       std::string(1, '\0') + OpenMemberInput(0, indexBytes, dataBytes).substr(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dai_fuzz_corpus DIR\n");
    return 2;
  }
  g_out = argv[1];
  // The root has to exist before Seed makes the target directories in it, since MakeDir creates no
  // parents.
  MakeDir(g_out);
  // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters in
  // place.
  char scratchTemplate[] = "/tmp/daicorpus-XXXXXX";
  if (mkdtemp(scratchTemplate) == nullptr) Die("cannot create a scratch directory");
  g_scratch = scratchTemplate;

  IDai* manager = IDai::CreateNew();
  if (manager == nullptr) Die("no memory");
  const auto texts = TextSeeds();
  const std::string aniIn = g_scratch + "/in.ani";
  // The conversion keys the frame counts to the stem of this output file, ignoring letter case, so
  // "in" serves as IN. Naming the file after the seed would make the counts come back wrong in the
  // targets.
  const std::string daiOut = g_scratch + "/in.dai";
  const std::string aniBack = g_scratch + "/back.ani";
  std::string firstBinary;
  for (const auto& seed : texts) {
    Seed("fuzz_read_ani_text", seed.first, seed.second);
    Seed("fuzz_load_ani", seed.first, seed.second);
    WriteFile(aniIn, seed.second);
    unsigned long line = 0;
    // Texts that cannot be converted, such as the one with 256 frames, remain seeds for the two
    // text targets and yield no binary seed.
    if (manager->Ani2Dai(aniIn.c_str(), daiOut.c_str(), line) != DAI_OK) continue;
    const std::string binary = ReadFile(daiOut);
    // Keeps the output of the first text that converts, for use as a pack member in PackSeeds.
    if (firstBinary.empty()) firstBinary = binary;
    Seed("fuzz_read_dai", "written-" + seed.first, binary);
    Seed("fuzz_load_inx", "written-" + seed.first, binary);
    // The text writer's form of the same sections.
    if (manager->Dai2Ani(daiOut.c_str(), aniBack.c_str(), line) == DAI_OK) {
      // The prefix keeps the rewritten text from overwriting the hand-made seed of the same name,
      // which was stored in this same target above.
      Seed("fuzz_read_ani_text", "written-" + seed.first, ReadFile(aniBack));
      Seed("fuzz_load_ani", "written-" + seed.first, ReadFile(aniBack));
    }
  }
  for (const auto& seed : HandMadeBinarySeeds()) {
    Seed("fuzz_read_dai", seed.first, seed.second);
    Seed("fuzz_load_inx", seed.first, seed.second);
  }
  // fuzz_faults: k - 1 (two bytes), the operation and the fault, the bytes.
  const auto faultSeed = [](const std::string& name, unsigned k, unsigned op, unsigned fault,
                            const std::string& bytes) {
    std::string input;
    // k counts from 1 but is stored from 0, low byte first: k = 40 becomes 27 00.
    input.push_back(static_cast<char>((k - 1) & 0xFF));
    input.push_back(static_cast<char>((k - 1) >> 8));
    // The operation takes the low four bits and the fault the bits above them, so operation 4 with
    // fault 3 gives 0x34.
    input.push_back(static_cast<char>(op | fault << 4));
    Seed("fuzz_faults",
         name + "-op" + std::to_string(op) + "-fault" + std::to_string(fault) + "-k" +
             std::to_string(k),
         input + bytes);
  };
  for (unsigned fault = 0; fault < 5; ++fault) {
    // Five values of k, five faults and nine pairings of operation and input make 225 seeds. Even
    // operations get text input and odd ones get binary input, so each starts from bytes of the
    // matching form.
    for (unsigned k : {1u, 2u, 5u, 12u, 40u}) {
      for (unsigned op : {0u, 2u, 4u}) faultSeed(texts[0].first, k, op, fault, texts[0].second);
      for (unsigned op : {0u, 2u, 4u}) faultSeed(texts[1].first, k, op, fault, texts[1].second);
      for (unsigned op : {1u, 3u, 5u}) {
        faultSeed("hand-good", k, op, fault, HandMadeBinarySeeds()[0].second);
      }
    }
  }
  delete manager;

  // Has to follow the conversion loop, which fills firstBinary, and precede the removal of the
  // scratch directory, where the packs are written.
  PackSeeds(texts, firstBinary);
  dai::testing::ResetPackCache();

  // Paths: byte 0 picks the code page (0, 932, 936, 949, 950 by value mod 5).
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"plain", std::string(1, 0) + "C:\\data\\ani\\hero.ani"},
      {"slashes", std::string(1, 0) + "a/b\\c.d/e.f.g"},
      {"no-dir", std::string(1, 0) + "hero"},
      {"dot-dir", std::string(1, 0) + "dir.x\\name"},
      {"drive-only", std::string(1, 0) + "Z:"},
      {"sjis-trail-backslash", std::string(1, 1) + "\x83\x5c\\\x95\x5c.ani"},
      {"gbk-trail-dot", std::string(1, 2) + "a\\\x81.b\xfe"},
      {"uhc-lead-at-end", std::string(1, 3) + "dir\\x.y\x81"},
      {"big5-mixed", std::string(1, 4) + "\xa4\x5c\\\xa4\x2e.\xa4"},
      {"long-parts", std::string(1, 0) + std::string(300, 'd') + "\\" + std::string(300, 's') +
                         "." + std::string(300, 'e')},
  };
  // The double-byte cases hold characters whose second byte looks like a separator. In code page
  // 932, 83 5C is one character although 5C is a backslash; only the lone backslash after it
  // divides directory from name.
  for (const auto& p : paths) Seed("fuzz_split_path", p.first, p.second);

  const std::vector<std::pair<std::string, std::string>> names = {
      {"empty", ""},
      {"abc", "abc"},
      {"path", "Data/Ani/Hero.ANI"},
      {"backslashes", "a\\\\\\b\\\\\\\\c/\\d"},
      {"high-bytes", "\xe9\xc9\x80\xff"},
      {"253", std::string(253, 'x')},
      {"256", std::string(256, 'y')},
      {"doubled-at-end", std::string(255, 'z') + "\\\\\\\\tail"},
  };
  // These inputs have no leading flag byte; the whole file is the name. In "doubled-at-end", 255
  // letters come before four backslashes, so the run of separators lies across the 256-character
  // mark.
  for (const auto& n : names) Seed("fuzz_name_hash", n.first, n.second);

  // fuzz_api_strings: flags, then path, name, pack name and output name
  // separated by NUL bytes.
  const auto apiSeed = [](const std::string& name, unsigned flags,
                          const std::vector<std::string>& parts) {
    std::string input(1, static_cast<char>(flags));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Separators go only between parts, and an empty part still keeps its place. Four empty
      // strings give the flag byte and three NUL bytes.
      if (i > 0) input.push_back('\0');
      input += parts[i];
    }
    Seed("fuzz_api_strings", name, input);
  };
  apiSeed("loaded", 1, {"ANIM\\HERO.ANI", "walk", "", "out.dai"});
  apiSeed("as-inx", 3, {"anim/hero.ani", "Walk", "", "o"});
  apiSeed("other-pack", 4, {"x\\y.ani", "a", "nopack.MPQ", "x.y.z"});
  apiSeed("long-path", 1,
          {std::string(300, 'p') + ".ani", std::string(300, 'n'), "", std::string(300, 'o')});
  // 255 letters and ".ani" make exactly 259 characters, the longest path that Load and Locate
  // accept. The path in the seed before it has 304.
  apiSeed("path-259", 1, {std::string(255, 'p') + ".ani", "n", "", "o"});
  apiSeed("drive", 5, {"C:anim\\hero.ani", "", "", "C:o.dai"});
  // The path has two characters, fewer than the three that Load needs in order to replace an
  // extension by "INX".
  apiSeed("short", 2, {"ab", "", ".mpq", ""});
  apiSeed("empty", 0, {"", "", "", ""});

  // Runs last because the conversions and packs above all work in this directory. The seeds lie
  // under g_out and are not touched.
  std::string cleanup = "rm -rf '" + g_scratch + "'";
  if (std::system(cleanup.c_str()) != 0) Die("cannot remove " + g_scratch);
  return 0;
}

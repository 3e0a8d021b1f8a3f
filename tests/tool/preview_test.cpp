// preview and sheet, run as a user runs them: frames of every BMP depth
// packed with the index, the sheet's cells against the frames' pixels, frames
// from further packs and folders, placeholders for missing and broken frames,
// the page's embedded pictures, and bad input refused with one-line reasons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "image/image.h"
#include "preview_images.h"
#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

// One frame of the fixture: its member path, picture and how it is stored.
struct Frame {
  std::string path;  // with '\', as the index names it
  Picture picture;
  BmpKind kind;
  std::uint32_t centre;  // the colour around the picture's centre
};

std::string DiskPath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// A pack holding ani\test.ani and the frames it names:
//   [Depths]  one frame of every BMP kind, each with another colour at its
//             centre, 12x10 pixels;
//   [All]     the same, then art\missing.bmp (not in the pack) and
//             art\broken.bmp (no image);
//   [Clear]   a 32-bit frame that is transparent but for one corner pixel.
class Previewed : public ::testing::Test {
 protected:
  void SetUp() override {
    const BmpKind kinds[] = {BmpKind::k1,    BmpKind::k4,    BmpKind::k8,
                             BmpKind::k16,   BmpKind::k24,   BmpKind::k32,
                             BmpKind::kRle4, BmpKind::kRle8, BmpKind::k24TopDown};
    std::vector<std::string> depths;
    int seed = 1;
    for (BmpKind kind : kinds) {
      Frame f;
      f.path = "art\\depth" + std::to_string(seed) + ".bmp";
      f.kind = kind;
      const std::vector<std::uint32_t> colours = BmpColours(kind);
      f.picture = PatternPicture(12, 10, colours, seed);
      f.centre = colours[seed % colours.size()];
      ++seed;
      frames_.push_back(f);
      depths.push_back(f.path);
      WriteFile(dir_.File("data/" + DiskPath(f.path)), MakeBmp(f.picture, kind));
    }
    std::vector<std::string> all = depths;
    all.push_back("art\\missing.bmp");
    all.push_back("art\\broken.bmp");
    WriteFile(dir_.File("data/art/broken.bmp"), "GIF89a, or rather not\n");
    Picture clear = SolidPicture(12, 10, 0x0000FF00);
    clear.pixels[0] = 0x0000FFFF;
    WriteFile(dir_.File("data/art/clear.bmp"), MakeBmp(clear, BmpKind::k32));
    WriteFile(dir_.File("data/ani/test.ani"),
              AniText({{"Depths", depths}, {"All", all}, {"Clear", {"art\\clear.bmp"}}}));
  }
  ToolRun Tool(const std::vector<std::string>& args) { return Daitool(args, dir_.path()); }
  void Pack(const std::string& pack, const std::vector<std::string>& folders) {
    std::vector<std::string> args{"pack", pack, "-C", "data"};
    args.insert(args.end(), folders.begin(), folders.end());
    const ToolRun run = Tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  daitool::Image ReadPng(const std::string& name) {
    daitool::Image image;
    std::string reason;
    EXPECT_TRUE(daitool::DecodeImage(ReadFile(dir_.File(name)), &image, &reason)) << reason;
    return image;
  }
  // The pixel at the centre of sheet cell i (cells of w x h, columns wide).
  static std::uint32_t CellCentre(const daitool::Image& sheet, int i, int w, int h, int columns) {
    int x = 0, y = 0;
    daitool::SheetCellOrigin(i, w, h, columns, &x, &y);
    return sheet.Pixel(x + w / 2, y + h / 2);
  }

  TempDir dir_;
  std::vector<Frame> frames_;
};

TEST_F(Previewed, SheetCellsShowEveryDepthInOrder) {
  Pack("game.mpq", {"ani", "art"});
  const ToolRun run = Tool({"sheet", "game.mpq", "ani\\test.ani", "depths", "-o", "sheet.png",
                            "--cell", "24x20", "--columns", "4"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const daitool::Image sheet = ReadPng("sheet.png");
  // 9 frames in rows of 4: 3 rows; cells of 24x20 with 2-pixel gutters.
  EXPECT_EQ(sheet.width, 2 + 4 * (24 + 2));
  EXPECT_EQ(sheet.height, 2 + 3 * (20 + 2));
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    EXPECT_EQ(PixelHex(CellCentre(sheet, static_cast<int>(i), 24, 20, 4)),
              PixelHex(frames_[i].centre))
        << frames_[i].path;
  }
  // The cells after the last frame stay gutter.
  EXPECT_EQ(PixelHex(CellCentre(sheet, 9, 24, 20, 4)), PixelHex(daitool::kSheetGutter));
}

TEST_F(Previewed, TransparencyShowsTheCheckerboardAndTheKeyMakesIt) {
  Pack("game.mpq", {"ani", "art"});
  ToolRun run =
      Tool({"sheet", "game.mpq", "ani\\test.ani", "Clear", "-o", "clear.png", "--cell", "24x20"});
  ASSERT_EQ(run.status, 0) << run.err;
  daitool::Image sheet = ReadPng("clear.png");
  // The centre (12, 10) of the cell lies in a light square of the checkerboard.
  EXPECT_EQ(PixelHex(CellCentre(sheet, 0, 24, 20, 1)), PixelHex(daitool::kCheckerLight));

  // With the key, the 24-bit frame's centre colour is transparent instead.
  const Frame& f = frames_[4];
  run = Tool({"sheet", "game.mpq", "ani\\test.ani", "Depths", "-o", "keyed.png", "--cell", "24x20",
              "--key", PixelHex(f.centre).substr(0, 6)});
  ASSERT_EQ(run.status, 0) << run.err;
  sheet = ReadPng("keyed.png");
  EXPECT_EQ(PixelHex(CellCentre(sheet, 4, 24, 20, 8)), PixelHex(daitool::kCheckerLight));
  EXPECT_EQ(PixelHex(CellCentre(sheet, 3, 24, 20, 8)), PixelHex(frames_[3].centre));
}

TEST_F(Previewed, MissingAndBrokenFramesArePlaceholdersNamedOnStandardError) {
  Pack("game.mpq", {"ani", "art"});
  ToolRun run = Tool({"sheet", "game.mpq", "ani\\test.ani", "All", "-o", "all.png", "--cell",
                      "24x20", "--columns", "11"});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0], "art\\missing.bmp: error: frame 9 of 'All': not found in game.mpq");
  EXPECT_CONTAINS(lines[1], "game.mpq:art\\broken.bmp: error: frame 10 of 'All': not an image");
  // The sheet is written all the same, the two frames crossed out.
  daitool::Image sheet = ReadPng("all.png");
  EXPECT_EQ(PixelHex(CellCentre(sheet, 8, 24, 20, 11)), PixelHex(frames_[8].centre));
  EXPECT_EQ(PixelHex(CellCentre(sheet, 9, 24, 20, 11)), PixelHex(daitool::kPlaceholder));
  EXPECT_EQ(PixelHex(CellCentre(sheet, 10, 24, 20, 11)), PixelHex(daitool::kPlaceholder));

  run = Tool({"sheet", "game.mpq", "ani\\test.ani", "All", "-o", "all.png", "--allow-missing"});
  EXPECT_EQ(run.status, 0);
  EXPECT_CONTAINS(run.err, "art\\missing.bmp: warning: frame 9 of 'All'");
  run = Tool({"preview", "game.mpq", "ani\\test.ani", "-o", "all.html"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
  EXPECT_TRUE(FileExists(dir_.File("all.html")));
}

TEST_F(Previewed, FramesComeFromThePackThenFurtherPacksThenFolders) {
  Pack("index.mpq", {"ani"});
  Pack("frames.mpq", {"art"});
  // The folder holds frame 0 in another colour, its path in other letter case.
  const Picture other = SolidPicture(12, 10, 0x123456FF);
  WriteFile(dir_.File("folder/Art/DEPTH1.BMP"), MakeBmp(other, BmpKind::k24));
  WriteFile(dir_.File("folder/Art/depth2.bmp"), MakeBmp(other, BmpKind::k24));

  ToolRun run = Tool({"sheet", "index.mpq", "ani\\test.ani", "Depths", "-o", "s.png", "--cell",
                      "24x20", "--frames", "frames.mpq", "--images", "folder"});
  ASSERT_EQ(run.status, 0) << run.err;
  daitool::Image sheet = ReadPng("s.png");
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(PixelHex(CellCentre(sheet, i, 24, 20, 8)), PixelHex(frames_[i].centre)) << i;
  }
  // Without the second pack: frames 0 and 1 from the folder, the rest missing.
  run = Tool({"sheet", "index.mpq", "ani\\test.ani", "Depths", "-o", "s.png", "--cell", "24x20",
              "--images", "folder"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err).size(), 7u) << run.err;
  EXPECT_CONTAINS(run.err,
                  "art\\depth3.bmp: error: frame 2 of 'Depths': not found in "
                  "index.mpq, folder/");
  sheet = ReadPng("s.png");
  EXPECT_EQ(PixelHex(CellCentre(sheet, 0, 24, 20, 8)), "123456FF");
  EXPECT_EQ(PixelHex(CellCentre(sheet, 1, 24, 20, 8)), "123456FF");
  EXPECT_EQ(PixelHex(CellCentre(sheet, 2, 24, 20, 8)), PixelHex(daitool::kPlaceholder));
}

// A pack made under the name hosts pass (data\game.mpq from the game's
// folder) is shown from elsewhere with --name, as locate loads it.
TEST_F(Previewed, PackMadeUnderAHostNameOpensWithName) {
  const ToolRun made = Tool({"pack", Native("game/data/game.mpq"), "--name", "data\\game.mpq", "-C",
                             "data", "ani", "art"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string pack = Native("game/data/game.mpq");
  for (const char* command : {"preview", "sheet"}) {
    SCOPED_TRACE(command);
    ToolRun run = Tool(
        {command, pack, "ani\\test.ani", "Depths", "-o", "named.out", "--name", "data\\game.mpq"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = Tool({command, pack, "ani\\test.ani", "Depths", "-o", "unnamed.out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_CONTAINS(run.err, "give it with --name");
  }
}

// The data URIs of the page, in order.
std::vector<std::string> EmbeddedPictures(const std::string& page) {
  std::vector<std::string> pictures;
  const std::string prefix = "\"data:image/png;base64,";
  for (std::size_t at = page.find(prefix); at != std::string::npos;
       at = page.find(prefix, at + 1)) {
    const std::size_t start = at + prefix.size();
    pictures.push_back(Base64Decode(page.substr(start, page.find('"', start) - start)));
  }
  return pictures;
}

TEST_F(Previewed, PageEmbedsEveryFrameOnceAndNeedsNothingElse) {
  Pack("game.mpq", {"ani", "art"});
  ToolRun run =
      Tool({"preview", "game.mpq", "ani\\test.ani", "-o", "page.html", "--allow-missing"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = ReadFile(dir_.File("page.html"));
  // Nine depths and the clear frame; the frames All shares with Depths once.
  const std::vector<std::string> pictures = EmbeddedPictures(page);
  ASSERT_EQ(pictures.size(), 10u);
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    SCOPED_TRACE(frames_[i].path);
    daitool::Image image;
    std::string reason;
    ASSERT_TRUE(daitool::DecodeImage(pictures[i], &image, &reason)) << reason;
    ASSERT_EQ(image.width, 12);
    ASSERT_EQ(image.height, 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        ASSERT_EQ(PixelHex(image.Pixel(x, y)), PixelHex(frames_[i].picture.At(x, y)))
            << x << ", " << y;
      }
    }
  }
  EXPECT_CONTAINS(page, "\"name\": \"Depths\"");
  EXPECT_CONTAINS(page, "\"name\": \"Clear\"");
  EXPECT_CONTAINS(page, "\"path\": \"art\\\\missing.bmp\"");
  EXPECT_CONTAINS(page, "\"reason\": \"not found in game.mpq\"");
  // Nothing is fetched: no URL other than data URIs.
  for (const char* url : {"http:", "https:", "src=\"", "href=", "url("}) {
    EXPECT_EQ(page.find(url), std::string::npos) << url;
  }

  // The binary form lists the same animations, frames and pictures.
  run = Tool({"convert", "data/ani/test.ani", "data/ani/test.inx"});
  ASSERT_EQ(run.status, 0) << run.err;
  Pack("game.mpq", {"ani", "art"});
  run =
      Tool({"preview", "game.mpq", "ani\\test.ani", "--inx", "-o", "inx.html", "--allow-missing"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string inx = ReadFile(dir_.File("inx.html"));
  EXPECT_EQ(inx.substr(inx.find("\"images\"")), page.substr(page.find("\"images\"")));

  // Only the animations named, in the order given.
  run = Tool({"preview", "game.mpq", "ani\\test.ani", "clear", "Depths", "-o", "two.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string two = ReadFile(dir_.File("two.html"));
  EXPECT_EQ(two.find("\"name\": \"All\""), std::string::npos);
  EXPECT_LT(two.find("\"name\": \"clear\""), two.find("\"name\": \"Depths\""));
}

// Bad input: the tool stops with one line that names the cause.
TEST_F(Previewed, BadInputIsRefusedWithOneLine) {
  Pack("game.mpq", {"ani", "art"});
  WriteFile(dir_.File("junk.mpq"), "this is no pack at all, just some text\n");
  WriteFile(dir_.File("junk.idx"), "this is no pack index either, more text\n");
  WriteFile(dir_.File("broken/ani/broken.ani"), "[Walk]\nFrameAmount=two\n");
  ToolRun run = Tool({"pack", "broken.mpq", "-C", "broken", "ani"});
  ASSERT_EQ(run.status, 0) << run.err;
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"game.pak", "ani\\test.ani"}, "game.pak: error: not a pack name: it must end in .mpq"},
      {{"junk.mpq", "ani\\test.ani"}, "junk.idx: offset 0: error: "},
      {{"absent.mpq", "ani\\test.ani"}, "cannot open the pack's index file"},
      {{"game.mpq", "ani\\other.ani"}, "game.mpq: error: no member 'ani\\other.ani'"},
      {{"broken.mpq", "ani\\broken.ani"},
       "broken.mpq:ani\\broken.ani: error: the index does not load"},
      {{"game.mpq", "ani\\test.ani", "Nope"}, "error: no animation 'Nope' in the index"},
      {{"game.mpq", "ani\\test.ani", "Depths", "--frames", "absent.mpq"},
       "absent.idx: error: cannot open the pack's index file"},
      {{"game.mpq", "ani\\test.ani", "Depths", "--images", "absent"},
       "absent: error: not a folder"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"preview", "sheet"}) {
      std::vector<std::string> args{command};
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (std::string(command) == "sheet" && c.args.size() == 2) args.push_back("Depths");
      args.insert(args.end(), {"-o", "out.file"});
      SCOPED_TRACE(std::string(command) + " " + c.args[0] + " " + c.args[1]);
      run = Tool(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
      EXPECT_CONTAINS(run.err, c.reason);
      EXPECT_FALSE(FileExists(dir_.File("out.file")));
    }
  }
}

TEST_F(Previewed, EmptyHugeAndLyingFramesAreRefusedWithoutAllocating) {
  WriteFile(dir_.File("bad/art/empty.bmp"), BmpHeaderOnly(0, 0));
  WriteFile(dir_.File("bad/art/huge.bmp"), BmpHeaderOnly(30000, 30000));
  WriteFile(dir_.File("bad/art/liar.bmp"), BmpHeaderOnly(640, 480, 64));
  WriteFile(dir_.File("bad/ani/bad.ani"),
            AniText({{"Bad", {"art\\empty.bmp", "art\\huge.bmp", "art\\liar.bmp"}}}));
  ToolRun run = Tool({"pack", "bad.mpq", "-C", "bad", "ani", "art"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* command : {"sheet", "preview"}) {
    SCOPED_TRACE(command);
    run = Tool({command, "bad.mpq", "ani\\bad.ani", "Bad", "-o", "bad.out"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[0],
              "bad.mpq:art\\empty.bmp: error: frame 0 of 'Bad': the image is 0x0 pixels: it has "
              "no pixels");
    EXPECT_EQ(lines[1],
              "bad.mpq:art\\huge.bmp: error: frame 1 of 'Bad': the image is 30000x30000 pixels, "
              "larger than the limit of 4096x4096");
    EXPECT_EQ(lines[2],
              "bad.mpq:art\\liar.bmp: error: frame 2 of 'Bad': the header says 640x480 pixels of "
              "24 bits, which needs 921654 bytes, but the file has 118");
  }
}

TEST_F(Previewed, OptionsAreChecked) {
  Pack("game.mpq", {"ani", "art"});
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--cell", "0x0"},
                                                {"--cell", "5000x10"},
                                                {"--cell", "big"},
                                                {"--columns", "0"},
                                                {"--key", "red"}}) {
    std::vector<std::string> args{"sheet", "game.mpq", "ani\\test.ani", "Depths", "-o", "o.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2) << extra[0] << " " << extra[1];
    EXPECT_CONTAINS(run.err, extra[0]);
  }
}

#if !defined(_WIN32)
// Runs daitool in dir with standard error on a terminal (a pseudo-terminal);
// returns what it wrote there.
std::string OnTerminal(const std::vector<std::string>& args, const std::string& dir) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(slave, 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<std::string> all{DAITOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(DAITOOL_PATH, argv.data());
    _exit(127);
  }
  close(slave);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  close(master);
  waitpid(pid, nullptr, 0);
  return out;
}

TEST_F(Previewed, ProgressIsShownOnATerminalOnly) {
  // 60 frames: the depths over and over.
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back(frames_[i % frames_.size()].path);
  WriteFile(dir_.File("data/ani/many.ani"), AniText({{"Many", many}}));
  Pack("game.mpq", {"ani", "art"});
  const std::vector<std::string> args{"sheet", "game.mpq", "ani\\many.ani", "Many", "-o", "m.png"};
  EXPECT_CONTAINS(OnTerminal(args, dir_.path()), "\rdecoding frames: 60/60");
  const ToolRun run = Tool(args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}
#endif

}  // namespace
}  // namespace dai_tool_test

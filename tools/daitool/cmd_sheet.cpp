// daitool sheet PACK MEMBER NAME -o OUT.png: the contact sheet of one
// animation as a PNG picture: every frame in a grid of equal cells, in order,
// each with its number; a frame without a picture as a crossed-out cell.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame_source.h"
#include "tool.h"

namespace daitool {
namespace {

// Largest sheet side drawn; beyond it --cell or --columns must change.
constexpr int kMaxSheetSide = 16384;
// Largest cell chosen by default: bigger frames are scaled down to it.
constexpr int kDefaultCellLimit = 256;

// The cell size stays text until the run, where it is parsed and refused if malformed; columns 0
// means the option was not given.
struct Options : FrameSourceOptions {
  std::string name;
  std::string out;
  std::string cell;
  int columns = 0;
};

// Works in two passes: the frames are gathered first to learn the largest size, then the grid is
// measured and checked before anything is drawn.
int RunSheet(const Options& o) {
  ApplyCodePage(o.codePage);
  int cellWidth = 0, cellHeight = 0;
  // With no --cell both sizes stay 0, which later means "take them from the frames". ParseCellSize
  // accepts nothing below 8, so a given size can't be mistaken for that.
  if (!o.cell.empty() && !ParseCellSize(o.cell, &cellWidth, &cellHeight)) {
    throw UsageError{"--cell " + Quoted(o.cell) + " must be WIDTHxHEIGHT, each 8 to " +
                     std::to_string(kMaxImageSide)};
  }
  const std::uint32_t key = KeyColour(o);
  std::vector<Animation> animations;
  if (!LoadAnimations(o.pack, o.hostName, o.index, o.inx, {o.name}, &animations))
    return kExitFailed;
  // LoadAnimations succeeds only when each name asked for was found, so with one name there is a
  // first element.
  const Animation& animation = animations.front();
  // Zero frames would make columns 0 below and the row count a division by zero.
  if (animation.frames.empty()) {
    Error(o.pack + ":" + o.index, "animation " + Quoted(animation.name) + " has no frames");
    return kExitFailed;
  }

  std::size_t missing = 0;
  const std::unique_ptr<FrameLibrary> library = OpenFrames(o, key, animations, &missing);
  if (!library) return kExitFailed;

  std::vector<SheetCell> cells;
  // Starting at 16 keeps the default cell at least 16x16, even when no frame has a picture.
  int widest = 16, tallest = 16;
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const FramePicture& picture = library->Get(animation.frames[i]);
    SheetCell cell;
    cell.number = static_cast<int>(i);
    if (picture.ok) {
      // Points into the library's stored picture rather than at a copy, so the library must live
      // until RenderSheet is done. A frame used twice gets two cells that share one image.
      cell.image = &picture.image;
      widest = std::max(widest, picture.image.width);
      tallest = std::max(tallest, picture.image.height);
    }
    cells.push_back(cell);
  }
  if (cellWidth == 0) {
    cellWidth = std::min(widest, kDefaultCellLimit);
    cellHeight = std::min(tallest, kDefaultCellLimit);
  }
  const int count = static_cast<int>(cells.size());
  // Never more columns than frames: 5 frames make one row of 5, while 10 frames with the default 8
  // make (10 + 7) / 8 = 2 rows.
  const int columns = std::min(count, o.columns > 0 ? o.columns : 8);
  const int rows = (count + columns - 1) / columns;
  // One gap comes first and one follows each cell. The widening to long long happens before the
  // multiplication, so an oversized grid is measured rightly and not wrapped round in int.
  const long long sheetWidth =
      kSheetGap + static_cast<long long>(columns) * (cellWidth + kSheetGap);
  const long long sheetHeight = kSheetGap + static_cast<long long>(rows) * (cellHeight + kSheetGap);
  // Checked before RenderSheet is called, so a huge sheet is refused before it is drawn.
  if (sheetWidth > kMaxSheetSide || sheetHeight > kMaxSheetSide) {
    Error(o.out, "the sheet would be " + std::to_string(sheetWidth) + "x" +
                     std::to_string(sheetHeight) + " pixels, more than " +
                     std::to_string(kMaxSheetSide) + " a side; give a smaller --cell or --columns");
    return kExitFailed;
  }
  std::string png;
  if (!EncodePng(RenderSheet(cells, cellWidth, cellHeight, columns), &png)) {
    Error(o.out, "cannot encode the sheet as PNG");
    return kExitFailed;
  }
  if (!WriteOutput(o.out, png)) return kExitFailed;
  std::printf("%s: %d frames, %d x %d cells of %dx%d\n", o.out.c_str(), count, columns, rows,
              cellWidth, cellHeight);
  // The sheet is already written at this point, with crossed-out cells for the missing frames; the
  // status tells a script about them.
  return missing > 0 && !o.allowMissing ? kExitFailed : kExitOk;
}

}  // namespace

Command AddSheetCommand(CLI::App& tool) {
  // The options outlive this function through the lambda's copy of the pointer; the parser writes
  // into them later.
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "sheet", "Draw one animation's frames as a contact sheet (a PNG grid, numbered)");
  AddPackAndIndexArguments(app, o.get());
  app->add_option("NAME", o->name, "The animation (letter case does not matter)")->required();
  app->add_option("-o,--output", o->out, "The PNG file to write")->required()->type_name("OUT.png");
  app->add_option("--cell", o->cell,
                  "Cell size; frames are scaled to fit (default: the largest frame, at most "
                  "256x256)")
      ->type_name("WxH");
  // The range check rejects 0 and below at parsing, so a 0 seen by RunSheet can only be the
  // default.
  app->add_option("--columns", o->columns, "Cells per row (default 8)")
      ->check(CLI::Range(1, 1000))
      ->type_name("N");
  AddFrameSourceOptions(app, o.get());
  app->footer(
      "Frames are read from PACK (a frame path is a member path), then from the --frames\n"
      "packs and the --images folders. A frame that is missing or cannot be decoded is\n"
      "drawn as a crossed-out cell and named on standard error; the exit status is then 1\n"
      "unless --allow-missing is given. Frames larger than 4096x4096 are refused.\n"
      "Example:\n"
      "  daitool sheet build/hero.mpq 'ani\\hero.ani' Walk -o walk.png --cell 64x64");
  return Command{app, [o] { return RunSheet(*o); }};
}

}  // namespace daitool

// What preview and sheet show: the animations of an index member loaded out
// of a pack as hosts load it, and their frames' pictures, read from the pack,
// further packs or folders and decoded.
#ifndef DAITOOL_FRAME_SOURCE_H_
#define DAITOOL_FRAME_SOURCE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "pack_file.h"
#include "tool.h"

namespace daitool {

struct Animation {
  std::string name;
  std::vector<std::string> frames;  // frame paths, as the library's look-up gives them
};

// Loads index (a member of pack; with inx its binary form) through the
// library's manager, with the pack opened under hostName (empty: chosen as
// locate chooses it), and looks up names, or every animation the member holds
// when names is empty (in file order, a repeated name once). False with a
// one-line message on standard error when the member does not load or a name
// is not in it.
bool LoadAnimations(const std::string& pack, const std::string& hostName, const std::string& index,
                    bool inx, const std::vector<std::string>& names, std::vector<Animation>* out);

// One frame's picture, or why there is none.
struct FramePicture {
  bool ok = false;
  Image image;
  std::string reason;  // when !ok: "not found in ..." or why it cannot be decoded
  std::string from;    // where the bytes came from: "PACK:path" or "DIR/path"; empty: not found
};

// Finds frame paths' files and decodes each once. Searched in order: the
// packs (a frame path is a member path, read with its first eight bytes
// descrambled), then the folders (the path's '\' taken as '/', letter case
// ignored as hosts ignore it).
class FrameLibrary {
 public:
  FrameLibrary(std::vector<std::string> packs, std::vector<std::string> folders, bool colourKey,
               std::uint32_t key);
  // Opens the packs and checks the folders; false with a message on standard
  // error for each one that cannot be used.
  bool Open();
  // The picture of path (decoded on first use).
  const FramePicture& Get(const std::string& path);
  // The distinct frames asked for so far, in the order first asked.
  const std::vector<std::string>& Paths() const { return order_; }

 private:
  bool ReadFrame(const std::string& path, std::string* bytes, std::string* from);
  std::vector<std::string> packNames_;
  std::vector<std::unique_ptr<PackFiles>> packs_;
  std::vector<std::string> folders_;
  bool colourKey_;
  std::uint32_t key_;
  std::map<std::string, FramePicture> pictures_;  // by normalised path
  std::vector<std::string> order_;
};

// Decodes every frame of animations, with a progress line on standard error
// when it is a terminal and there are many, and reports each frame without a
// picture there (as an error, or a warning when allowMissing). Returns the
// number of frames without a picture.
std::size_t LoadPictures(const std::vector<Animation>& animations, FrameLibrary* library,
                         bool allowMissing);

// Parses "WxH" (each 8 to 4096); false when it is not that.
bool ParseCellSize(const std::string& text, int* width, int* height);
// Parses "RRGGBB" (hex, optionally with a leading '#'); false when it is not that.
bool ParseColour(const std::string& text, std::uint32_t* colour);

// What preview and sheet are both given: the pack and its index member, the
// name hosts open the pack under, where frames are read from and what a
// missing frame means.
struct FrameSourceOptions {
  std::string pack;
  std::string hostName;  // --name: the pack name hosts pass
  std::string index;
  std::vector<std::string> framePacks;
  std::vector<std::string> imageDirs;
  std::string key;
  bool inx = false;
  bool allowMissing = false;
  int codePage = -1;
};

// Adds the arguments PACK and INDEX (first, so they come before a command's
// own).
void AddPackAndIndexArguments(CLI::App* app, FrameSourceOptions* o);
// Adds --inx, --name (as locate has it), --frames PACK, --images DIR,
// --key RRGGBB, --allow-missing and --codepage.
void AddFrameSourceOptions(CLI::App* app, FrameSourceOptions* o);

// The colour --key gives (0 without it); a UsageError when it is not RRGGBB.
std::uint32_t KeyColour(const FrameSourceOptions& o);

// Opens the frame sources (PACK, then the --frames packs and the --images
// folders) and decodes every frame of animations, reporting those without a
// picture as LoadPictures does; *missing is their number. Null when a source
// cannot be used.
std::unique_ptr<FrameLibrary> OpenFrames(const FrameSourceOptions& o, std::uint32_t key,
                                         const std::vector<Animation>& animations,
                                         std::size_t* missing);

// Writes bytes to path (a host path); false with a message on standard error.
bool WriteOutput(const std::string& path, const std::string& bytes);

}  // namespace daitool

#endif  // DAITOOL_FRAME_SOURCE_H_

// daitool preview PACK INDEX [NAME...] -o OUT.html: one self-contained page
// that lists the index's animations and plays them from the frames' own
// pictures, with a contact sheet of every frame (see preview_page.cpp).
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame_source.h"
#include "hash/name_hash.h"
#include "preview_page.h"
#include "tool.h"

namespace daitool {
namespace {

// Builds one HTML page out of an index's animations. RunPreview loads the animations, has a frame
// library decode the frames they use, and writes JSON in three layers: pictures as PNG data URIs,
// frames that give a picture's number, and animations that give frame numbers. Base64 packs the
// pictures, and ForScript makes the finished JSON fit between the page's head and tail. The
// library's path order ties the layers together, so both loops over it must see the same list.
struct Options : FrameSourceOptions {
  std::vector<std::string> names;
  std::string out;
};

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes gives four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    // A short last group is padded: the two bytes "Ma" make v = 0x4D6100 and come out as "TWE=".
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// JSON inside a script element: '<', '>' and '&' escaped so no text in it can
// end the element.
std::string ForScript(const std::string& json) {
  // In JSON these three characters can stand only inside strings, so escaping them across the
  // whole text leaves its structure and its parsed values unchanged.
  std::string out;
  for (char c : json) {
    if (c == '<') {
      out += "\\u003C";
    } else if (c == '>') {
      out += "\\u003E";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

int RunPreview(const Options& o) {
  ApplyCodePage(o.codePage);
  const std::uint32_t key = KeyColour(o);
  std::vector<Animation> animations;
  // An empty name list asks for every animation. One name that fails makes this false, and then no
  // page is written.
  if (!LoadAnimations(o.pack, o.hostName, o.index, o.inx, o.names, &animations)) return kExitFailed;

  std::size_t missing = 0;
  const std::unique_ptr<FrameLibrary> library = OpenFrames(o, key, animations, &missing);
  if (!library) return kExitFailed;

  // Each distinct frame once, each picture once.
  Json json;
  json.BeginObject().Field("pack", o.pack).Field("index", o.index);
  json.Key("images").BeginArray();
  // Runs parallel to the library's paths: if the second of three frames has no picture, it holds
  // 0, -1, 1.
  std::vector<long long> imageOf;
  long long images = 0;
  for (const std::string& path : library->Paths()) {
    const FramePicture& picture = library->Get(path);
    std::string png;
    if (picture.ok && EncodePng(picture.image, &png)) {
      json.String("data:image/png;base64," + Base64(png));
      // The number must equal the picture's place in the "images" array, so it advances only when
      // a string was added.
      imageOf.push_back(images++);
    } else {
      imageOf.push_back(-1);
    }
  }
  json.EndArray();
  json.Key("frames").BeginArray();
  std::map<std::string, std::size_t> numberOf;
  for (std::size_t i = 0; i < library->Paths().size(); ++i) {
    const std::string& path = library->Paths()[i];
    const FramePicture& picture = library->Get(path);
    // Keyed by the normalised name because two animations may spell one frame differently, while
    // the library lists it under the first spelling.
    numberOf[NormalisedName(path)] = i;
    json.BeginObject().Field("path", path).Field("image", imageOf[i]);
    if (imageOf[i] >= 0) {
      json.Field("width", picture.image.width)
          .Field("height", picture.image.height)
          .Field("alpha", picture.image.HasAlpha());
    } else {
      // A picture that is ok but has no number was decoded and then failed to encode, so it
      // carries no reason of its own.
      json.Field("reason", picture.ok ? std::string("cannot be encoded") : picture.reason);
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("animations").BeginArray();
  for (const Animation& a : animations) {
    json.BeginObject().Field("name", a.name).Key("frames").BeginArray();
    for (const std::string& path : a.frames) {
      // OpenFrames has already asked the library for each of these frames, so the key exists; an
      // unknown key would be inserted here and read as frame 0.
      json.Number(static_cast<long long>(numberOf[NormalisedName(path)]));
    }
    json.EndArray().EndObject();
  }
  json.EndArray().EndObject();

  const std::string page =
      std::string(kPreviewPageHead) + ForScript(json.Text()) + kPreviewPageTail;
  if (!WriteOutput(o.out, page)) return kExitFailed;
  std::size_t frames = 0;
  for (const Animation& a : animations) frames += a.frames.size();
  std::printf("%s: %zu animations, %zu frames, %lld pictures\n", o.out.c_str(), animations.size(),
              frames, images);
  // Missing frames don't stop the page from being written; they only change the exit status.
  return missing > 0 && !o.allowMissing ? kExitFailed : kExitOk;
}

}  // namespace

Command AddPreviewCommand(CLI::App& tool) {
  // Shared with the returned lambda, because the parser fills these options after this function
  // has returned.
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "preview", "Write a web page that plays an index's animations from their frames' pictures");
  AddPackAndIndexArguments(app, o.get());
  app->add_option("NAME", o->names, "Animations to show (default: every one in the index)");
  app->add_option("-o,--output", o->out, "The HTML file to write")
      ->required()
      ->type_name("OUT.html");
  AddFrameSourceOptions(app, o.get());
  app->footer(
      "The page needs no network and no other file: open it in a browser. Frames are read\n"
      "from PACK (a frame path is a member path), then from the --frames packs and the\n"
      "--images folders. A frame that is missing or cannot be decoded is shown as a marked\n"
      "placeholder and named on standard error; the exit status is then 1 unless\n"
      "--allow-missing is given.\n"
      "Example:\n"
      "  daitool preview build/hero.mpq 'ani\\hero.ani' -o hero.html");
  return Command{app, [o] { return RunPreview(*o); }};
}

}  // namespace daitool

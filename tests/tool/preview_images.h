// Image files made by the preview and sheet tests: BMP files of every depth
// the tool reads (palettes, bit fields, RLE), written from a picture of
// known pixels, and damaged ones; and pixels written out for comparisons.
#ifndef DAI_TESTS_TOOL_PREVIEW_IMAGES_H_
#define DAI_TESTS_TOOL_PREVIEW_IMAGES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dai_tool_test {

// A picture of width x height pixels 0xRRGGBBAA, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A pixel 0xRRGGBBAA as eight upper-case hex digits ("123456FF").
std::string PixelHex(std::uint32_t pixel);

// How a BMP stores its pixels.
enum class BmpKind {
  k1,         // 2-colour palette
  k4,         // 16-colour palette
  k8,         // 256-colour palette
  k16,        // 5-5-5, no palette
  k24,        // BGR
  k32,        // BGRA with alpha (bit fields)
  kRle4,      // 16-colour palette, run-length coded
  kRle8,      // 256-colour palette, run-length coded
  k24TopDown  // BGR, rows stored top to bottom (negative height)
};

// The colours a picture for kind may hold (the palette, or a sample of
// colours the format stores exactly).
std::vector<std::uint32_t> BmpColours(BmpKind kind);

// A picture whose pixels cycle through colours in a pattern that differs in
// every row and column (so a mirrored or shifted decode shows), with a block
// of colours[seed % n] around the centre.
Picture PatternPicture(int width, int height, const std::vector<std::uint32_t>& colours, int seed);

// A picture of one colour.
Picture SolidPicture(int width, int height, std::uint32_t colour);

// The BMP file of picture, which must use only BmpColours(kind) (for the
// paletted kinds) or colours the kind stores exactly.
std::string MakeBmp(const Picture& picture, BmpKind kind);

// A BMP header announcing width x height pixels of 24 bits with no pixel data
// after it (dataBytes bytes of zeros).
std::string BmpHeaderOnly(long width, long height, std::size_t dataBytes = 0);

}  // namespace dai_tool_test

#endif  // DAI_TESTS_TOOL_PREVIEW_IMAGES_H_

// Frame pictures for preview and sheet: decoding the image files that frame
// paths name (BMP, PNG, TGA), encoding PNG, and drawing the contact sheet.
//
// Decoding is stb_image's, with a check of our own in front of it: the size
// the header states is compared with the limit and, for uncompressed BMP,
// with the bytes the file really holds, so a damaged or hostile file is
// refused with a reason before anything large is allocated. BMP with RLE
// compression (which stb_image does not read) is decoded by a small reader
// here.
#ifndef DAITOOL_IMAGE_IMAGE_H_
#define DAITOOL_IMAGE_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace daitool {

// Largest width and height a frame may have. Animation frames are small; a
// header announcing more is taken as damaged rather than allocated (4096 x
// 4096 RGBA is 64 MiB).
constexpr int kMaxImageSide = 4096;

// An RGBA picture, 8 bits per channel, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  std::uint32_t Pixel(int x, int y) const;  // 0xRRGGBBAA
  // True when some pixel is not fully opaque.
  bool HasAlpha() const;
};

// Decodes a BMP (1, 4, 8, 16, 24 or 32 bits, uncompressed, bit fields, RLE4
// or RLE8), PNG or TGA file. False with a one-line reason (no file name) when
// the bytes are no image, are damaged, or exceed kMaxImageSide.
bool DecodeImage(const std::string& bytes, Image* out, std::string* reason);

// Pixels of the colour key (0xRRGGBB) become fully transparent.
void ApplyColourKey(std::uint32_t key, Image* image);

// The picture as a PNG file.
bool EncodePng(const Image& image, std::string* png);

// One cell of a contact sheet: a picture, or a placeholder when image is null.
struct SheetCell {
  const Image* image = nullptr;
  int number = 0;  // drawn in the cell's top-left corner
};

// Colours of the sheet, 0xRRGGBBAA.
constexpr std::uint32_t kSheetGutter = 0x202020FFu;
constexpr std::uint32_t kCheckerLight = 0xCCCCCCFFu;
constexpr std::uint32_t kCheckerDark = 0x999999FFu;
constexpr std::uint32_t kPlaceholder = 0xD02040FFu;  // the cross of a missing frame
constexpr int kSheetGap = 2;                         // gutter between and around cells
constexpr int kChecker = 8;                          // checkerboard square size

// Where cell i lies on a sheet of cellWidth x cellHeight cells, columns wide.
void SheetCellOrigin(int i, int cellWidth, int cellHeight, int columns, int* x, int* y);

// Draws the contact sheet: cells in rows of columns, each picture scaled to
// fit its cell (by a whole factor when it is smaller, nearest pixel when it is
// larger), centred, over a checkerboard that shows where it is transparent; a
// missing picture as a crossed-out cell. Cell sizes must be at least 8 x 8.
Image RenderSheet(const std::vector<SheetCell>& cells, int cellWidth, int cellHeight, int columns);

}  // namespace daitool

#endif  // DAITOOL_IMAGE_IMAGE_H_

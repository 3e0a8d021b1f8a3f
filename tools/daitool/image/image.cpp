// Decoding, encoding and the contact sheet (see image.h).
#include "image/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace daitool {
namespace {

// The casts to an unsigned byte matter: a plain char of 0x80 or more would sign-extend and fill
// the upper bits. Bytes 34 12 give 0x1234. There is no bounds check, so callers compare the file
// size with the header length first.
std::uint32_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// PNG stores its sizes big-endian. The wide signed result keeps a value with the top bit set
// positive: FF FF FF FF becomes 4294967295 and is refused as too large instead of turning into -1.
long long Be32(const std::string& b, std::size_t at) {
  long long v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

std::string Dims(long long width, long long height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The size check every format shares.
bool SizeAllowed(long long width, long long height, std::string* reason) {
  // Callers that accept negative heights pass the absolute value, so a value of zero or less here
  // is a picture without pixels. The parameters are wide enough to hold any 32-bit header field,
  // even the negated lowest one.
  if (width <= 0 || height <= 0) {
    *reason = "the image is " + Dims(width, height) + " pixels: it has no pixels";
    return false;
  }
  if (width > kMaxImageSide || height > kMaxImageSide) {
    *reason = "the image is " + Dims(width, height) + " pixels, larger than the limit of " +
              Dims(kMaxImageSide, kMaxImageSide);
    return false;
  }
  return true;
}

// What a BMP file's headers say.
struct BmpHeader {
  std::uint32_t pixelOffset = 0;  // where the pixel data starts
  std::uint32_t infoSize = 0;     // 12 (core) or 40 and more
  long long width = 0;
  long long height = 0;  // negative: rows top to bottom
  std::uint32_t bits = 0;
  // Stays 0, which is kBmpRgb, for a core header, since that kind has no such field.
  std::uint32_t compression = 0;
  std::uint32_t colours = 0;  // palette entries (0: 2^bits)
};

constexpr std::uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3;

bool ReadBmpHeader(const std::string& b, BmpHeader* h, std::string* reason) {
  // 26 bytes are the 14-byte file header plus the 12-byte core header, the least that either
  // branch below reads.
  if (b.size() < 26) {
    *reason = "the BMP file ends inside its header (" + std::to_string(b.size()) + " bytes)";
    return false;
  }
  h->pixelOffset = Le32(b, 10);
  h->infoSize = Le32(b, 14);
  if (h->infoSize == 12) {
    h->width = Le16(b, 18);
    // The 16-bit field is taken as signed so that a negative height means top to bottom here too:
    // FF FF is -1, not 65535.
    h->height = static_cast<std::int16_t>(Le16(b, 20));
    h->bits = Le16(b, 24);
    return true;
  }
  // 54 bytes are the file header plus a 40-byte info header. Longer info headers pass as well,
  // because the fields read below lie in their first 40 bytes.
  if (h->infoSize < 40 || b.size() < 54) {
    *reason = "the BMP header is damaged (info header of " + std::to_string(h->infoSize) +
              " bytes in a file of " + std::to_string(b.size()) + ")";
    return false;
  }
  h->width = static_cast<std::int32_t>(Le32(b, 18));
  h->height = static_cast<std::int32_t>(Le32(b, 22));
  h->bits = Le16(b, 28);
  h->compression = Le32(b, 30);
  h->colours = Le32(b, 46);
  return true;
}

// The palette of a paletted BMP as 0xRRGGBBAA; empty when it does not fit in
// the file.
std::vector<std::uint32_t> BmpPalette(const std::string& b, const BmpHeader& h) {
  // Core headers store three bytes per entry, later ones four; the fourth is skipped and not used
  // as alpha.
  const std::size_t entrySize = h.infoSize == 12 ? 3 : 4;
  // A stated count of 0 means the full palette for the depth, so 4 bits give 16 entries. The shift
  // relies on the RLE reader having already limited the depth to 4 or 8.
  std::size_t count = h.colours != 0 ? h.colours : std::size_t{1} << h.bits;
  if (count > 256) count = 256;
  std::size_t at = 14 + h.infoSize;
  std::vector<std::uint32_t> palette;
  // An empty result is the failure signal, which works because the count is at least 1 in every
  // other case.
  if (at + count * entrySize > b.size()) return palette;
  for (std::size_t i = 0; i < count; ++i, at += entrySize) {
    const std::uint32_t blue = static_cast<std::uint8_t>(b[at]);
    const std::uint32_t green = static_cast<std::uint8_t>(b[at + 1]);
    const std::uint32_t red = static_cast<std::uint8_t>(b[at + 2]);
    // Entries are stored blue, green, red: bytes 10 20 30 become 0x302010FF, with alpha set to
    // opaque.
    palette.push_back(red << 24 | green << 16 | blue << 8 | 0xFF);
  }
  return palette;
}

// Writes without a bounds check, so each caller has to keep x and y inside the picture: Fill
// clips, the RLE reader tests before it writes, and RenderSheet computes positions within a cell.
// The widening to size_t comes before the multiplication, so the index is not computed in int.
void PutPixel(Image* image, int x, int y, std::uint32_t rgba) {
  std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4];
  p[0] = static_cast<std::uint8_t>(rgba >> 24);
  p[1] = static_cast<std::uint8_t>(rgba >> 16);
  p[2] = static_cast<std::uint8_t>(rgba >> 8);
  p[3] = static_cast<std::uint8_t>(rgba);
}

// RLE4 and RLE8: runs of (count, colour) pairs and escapes (0 0 end of line,
// 0 1 end of picture, 0 2 dx dy move, 0 n a literal run of n pixels, padded
// to an even number of bytes). Rows are stored bottom to top. Pixels the
// runs skip are left transparent.
bool DecodeBmpRle(const std::string& b, const BmpHeader& h, Image* out, std::string* reason) {
  const bool four = h.compression == kBmpRle4;
  // The depth must match the compression, since the loops below split bytes into nibbles by the
  // compression alone and the palette is sized by the depth.
  if (h.bits != (four ? 4u : 8u)) {
    *reason = "BMP compression " + std::to_string(h.compression) + " with " +
              std::to_string(h.bits) + " bits per pixel is not a valid combination";
    return false;
  }
  if (h.height < 0) {
    *reason = "an RLE-compressed BMP cannot be stored top to bottom (negative height)";
    return false;
  }
  const std::vector<std::uint32_t> palette = BmpPalette(b, h);
  if (palette.empty()) {
    *reason = "the BMP palette does not fit in the file";
    return false;
  }
  // Built locally and moved to the output only at the end-of-picture mark, so a failure half way
  // leaves the caller's image as it was. DecodeBmp has checked the size before this allocation.
  Image image;
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);

  std::size_t at = h.pixelOffset;
  long long x = 0, row = 0;  // row counts from the bottom
  // Paints one pixel and steps right. Position is tested here and not where it changes, so a move
  // or an end of line may leave the picture as long as nothing is painted there. The offset passed
  // in is that of the pair which began the run, for the message.
  auto put = [&](unsigned index, std::size_t where) {
    if (index >= palette.size()) {
      *reason = "palette index " + std::to_string(index) + " at offset " + std::to_string(where) +
                " is beyond the palette of " + std::to_string(palette.size()) + " colours";
      return false;
    }
    if (x >= h.width || row >= h.height) {
      *reason = "the RLE data at offset " + std::to_string(where) + " runs past the picture's " +
                (x >= h.width ? "row" : "last row");
      return false;
    }
    // Row 0 is the bottom one while Image stores the top first: in a picture 10 high, row 0 goes
    // to y = 9.
    PutPixel(&image, static_cast<int>(x), static_cast<int>(h.height - 1 - row), palette[index]);
    ++x;
    return true;
  };
  for (;;) {
    // Each pass needs a whole pair. This test also catches a pixel offset beyond the file and a
    // padding byte that is absent after the last literal run.
    if (at + 2 > b.size()) {
      *reason = "the RLE data ends at offset " + std::to_string(b.size()) +
                " before its end-of-picture mark: the file is cut short";
      return false;
    }
    const std::size_t here = at;
    const unsigned count = static_cast<std::uint8_t>(b[at]);
    const unsigned value = static_cast<std::uint8_t>(b[at + 1]);
    at += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i) {
        // A four-bit run alternates between the two nibbles, high one first: the pair 05 12 paints
        // 1 2 1 2 1.
        const unsigned index = four ? (i % 2 == 0 ? value >> 4 : value & 15) : value;
        if (!put(index, here)) return false;
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
      continue;
    }
    // Rows not reached by now stay transparent; ending early is no error.
    if (value == 1) break;              // end of picture
    if (value == 2) {                   // move
      // Fewer than two bytes are left and the position has not moved, so the next pass stops at
      // the check at the top of the loop.
      if (at + 2 > b.size()) continue;  // reported as cut short above
      x += static_cast<std::uint8_t>(b[at]);
      row += static_cast<std::uint8_t>(b[at + 1]);
      at += 2;
      continue;
    }
    // Four-bit literals pack two pixels into a byte, rounded up: 5 pixels take 3 bytes. Values 0
    // to 2 were handled above, so a literal run has at least 3 pixels.
    const std::size_t bytes = four ? (value + 1) / 2 : value;
    if (at + bytes > b.size()) {
      *reason = "the RLE data ends at offset " + std::to_string(b.size()) +
                " inside a literal run: the file is cut short";
      return false;
    }
    for (unsigned i = 0; i < value; ++i) {
      const unsigned byte = static_cast<std::uint8_t>(b[at + (four ? i / 2 : i)]);
      const unsigned index = four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte;
      if (!put(index, here)) return false;
    }
    // The padding byte is skipped as well, so the 3 bytes of a 5-pixel run advance by 4. Without
    // this the next pair would be read one byte off.
    at += bytes + (bytes & 1);
  }
  *out = std::move(image);
  return true;
}

// Checks a BMP before stb_image reads it (stb fills the rows a short file
// lacks instead of failing); decodes the RLE kinds itself.
bool DecodeBmp(const std::string& b, Image* out, std::string* reason, bool* done) {
  *done = false;
  // On a true result with done still false, the file has only been checked and the caller goes on
  // to stb_image. With done set, the picture is already in the output. The result has to be looked
  // at before done, which is also set when RLE decoding fails.
  BmpHeader h;
  if (!ReadBmpHeader(b, &h, reason)) return false;
  if (!SizeAllowed(h.width, h.height < 0 ? -h.height : h.height, reason)) return false;
  if (h.compression == kBmpRle8 || h.compression == kBmpRle4) {
    *done = true;
    return DecodeBmpRle(b, h, out, reason);
  }
  if (h.compression != kBmpRgb && h.compression != kBmpBitFields) {
    *reason = "BMP compression " + std::to_string(h.compression) + " is not supported";
    return false;
  }
  const unsigned long long rows =
      static_cast<unsigned long long>(h.height < 0 ? -h.height : h.height);
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes.
  const unsigned long long stride =
      (static_cast<unsigned long long>(h.width) * h.bits + 31) / 32 * 4;
  // Computed in 64 bits, so large header values do not wrap around and slip under the file's size.
  const unsigned long long needed = h.pixelOffset + stride * rows;
  if (needed > b.size()) {
    *reason = "the header says " + Dims(h.width, static_cast<long long>(rows)) + " pixels of " +
              std::to_string(h.bits) + " bits, which needs " + std::to_string(needed) +
              " bytes, but the file has " + std::to_string(b.size());
    return false;
  }
  return true;
}

// Checks an uncompressed TGA's header against the file's size (stb_image
// fills what a short file lacks instead of failing). TGA has no signature:
// only files whose header makes sense as TGA are checked; the rest are left
// to stb_image.
bool CheckTga(const std::string& b, std::string* reason) {
  // True here means no objection, not that the file is a TGA. A file shorter than the 18-byte
  // header goes on to stb_image, which gives its own reason.
  if (b.size() < 18) return true;
  const unsigned idLength = static_cast<std::uint8_t>(b[0]);
  const unsigned mapType = static_cast<std::uint8_t>(b[1]);
  const unsigned type = static_cast<std::uint8_t>(b[2]);
  const unsigned mapLength = Le16(b, 5), mapBits = static_cast<std::uint8_t>(b[7]);
  const long long width = Le16(b, 12), height = Le16(b, 14);
  const unsigned bits = static_cast<std::uint8_t>(b[16]);
  // Types 1, 2 and 3 are the uncompressed palette, true-colour and grey kinds. The size of
  // run-length types does not follow from their dimensions, so they are not checked here.
  if (mapType > 1 || (type != 1 && type != 2 && type != 3)) return true;
  if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return true;
  if (!SizeAllowed(width, height, reason)) return false;
  // Header, ID text, colour map if there is one, then pixels with bits rounded up to bytes, so 15
  // bits count as 2. A 2 x 2 picture of 24 bits without ID or map needs 18 + 12 = 30 bytes.
  const unsigned long long needed =
      18ull + idLength + (mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0) +
      static_cast<unsigned long long>(width) * height * ((bits + 7) / 8);
  if (needed > b.size()) {
    *reason = "the header says " + Dims(width, height) + " pixels of " + std::to_string(bits) +
              " bits, which needs " + std::to_string(needed) + " bytes, but the file has " +
              std::to_string(b.size());
    return false;
  }
  return true;
}

}  // namespace

// Packs bytes in the order PutPixel unpacks them. The first byte is widened to unsigned before its
// shift, since 0x80 or more shifted by 24 does not fit in an int. Coordinates are not checked.
std::uint32_t Image::Pixel(int x, int y) const {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Looks at the fourth byte of each pixel and stops at the first below 0xFF. A picture without
// pixels counts as opaque.
bool Image::HasAlpha() const {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 0xFF) return true;
  }
  return false;
}

// Picks a check by the file's first bytes, so that size and truncation are judged before stb_image
// allocates pixels, then decodes to RGBA. The output is assigned only on success, and a reason is
// set on each failure.
bool DecodeImage(const std::string& bytes, Image* out, std::string* reason) {
  if (bytes.empty()) {
    *reason = "the file is empty";
    return false;
  }
  // The stb functions take the length as an int, so the cast below must not overflow.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    *reason = "the file is too large";
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    // Checked here (stb_image's info reports a top-down BMP's height negative).
    bool done = false;  // true when the RLE reader decoded it
    if (!DecodeBmp(bytes, out, reason, &done)) return false;
    if (done) return true;
  } else if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
             bytes.compare(12, 4, "IHDR") == 0) {
    // The size from the header, so an oversized one gets its own reason.
    if (!SizeAllowed(Be32(bytes, 16), Be32(bytes, 20), reason)) return false;
  } else {
    // Runs before the stb query so that a truncated TGA gets the message with its byte counts. BMP
    // and PNG skip that query because their sizes were read from the headers above.
    if (!CheckTga(bytes, reason)) return false;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels)) {
      const char* why = stbi_failure_reason();
      *reason = std::string("not an image that can be read (BMP, PNG, TGA)") +
                (why != nullptr ? std::string(": ") + why : std::string());
      return false;
    }
    if (!SizeAllowed(width, height, reason)) return false;
  }
  // The final 4 requests RGBA whatever the file holds; channels receives the file's own count,
  // which nothing here uses.
  stbi_uc* pixels = stbi_load_from_memory(data, size, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    const char* why = stbi_failure_reason();
    *reason = std::string("the image cannot be decoded") +
              (why != nullptr ? std::string(": ") + why : std::string());
    return false;
  }
  Image image;
  image.width = width;
  image.height = height;
  // The pixels are copied into the vector because stb's buffer has to be released with stb's own
  // function.
  image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  *out = std::move(image);
  return true;
}

// Compares colour only, whatever alpha the pixel had, and keeps the colour bytes when it clears
// the alpha. With key 0xFF00FF, a pixel FF 00 FF 80 becomes FF 00 FF 00. A key with bits above the
// low 24 matches nothing.
void ApplyColourKey(std::uint32_t key, Image* image) {
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(image->rgba[i]) << 16 |
                              image->rgba[i + 1] << 8 | image->rgba[i + 2];
    if (rgb == key) image->rgba[i + 3] = 0;
  }
}

namespace {
// Callback for stb's PNG writer. The context is the string EncodePng passes, and appending keeps
// the output right however many pieces it arrives in.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
}
}  // namespace

// The output is emptied first, so a picture without pixels leaves an empty string along with the
// false result. The last argument to stb is the row length in bytes; rows have no padding.
bool EncodePng(const Image& image, std::string* png) {
  png->clear();
  if (image.width <= 0 || image.height <= 0) return false;
  return stbi_write_png_to_func(AppendBytes, png, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4) != 0;
}

// ---------------------------------------------------------------------------
// Contact sheet

namespace {

// Digits 0 to 9 in a 3 x 5 font, one row per byte, bit 2 the left column.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Clips the rectangle to the picture, so callers may pass corners outside it; an empty overlap
// draws nothing.
void Fill(Image* image, int x0, int y0, int w, int h, std::uint32_t rgba) {
  for (int y = std::max(0, y0); y < std::min(image->height, y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min(image->width, x0 + w); ++x) {
      PutPixel(image, x, y, rgba);
    }
  }
}

// The number in white on a black box, from (x0, y0), clipped to maxWidth.
// Digits are drawn twice their size in cells of 48 pixels and more.
void DrawNumber(Image* image, int number, int x0, int y0, int maxWidth, int scale) {
  const std::string text = std::to_string(number);
  // Three columns plus one of spacing. For "12" at scale 2 the box is 2 * 8 + 2 = 18 wide and 14
  // high, which leaves a margin of one font pixel on each side. The number must not be negative,
  // since each character indexes the digit table.
  const int advance = 4 * scale;
  const int boxWidth = std::min(maxWidth, static_cast<int>(text.size()) * advance + scale);
  Fill(image, x0, y0, boxWidth, 7 * scale, 0x000000FFu);
  for (std::size_t d = 0; d < text.size(); ++d) {
    const int left = x0 + scale + static_cast<int>(d) * advance;
    // A digit that does not fit whole is left out with those after it. In a cell 8 wide at scale
    // 1, 123 shows as 12: the second digit ends at 8, the third would end at 12.
    if (left + 3 * scale > x0 + boxWidth) break;
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        // Bit 2 is the left column, hence 2 - col. Row 1 of the digit 1 is 6, binary 110, so its
        // left and middle columns are drawn.
        if ((kDigits[text[d] - '0'][row] >> (2 - col) & 1) == 0) continue;
        Fill(image, left + col * scale, y0 + scale + row * scale, scale, scale, 0xFFFFFFFFu);
      }
    }
  }
}

// Blends a colour with straight (not premultiplied) alpha over a bottom taken as opaque, so the
// result is opaque. Adding 127 rounds to nearest: 200 at alpha 128 over 100 gives (25600 + 12700 +
// 127) / 255 = 150.
std::uint32_t Over(std::uint32_t top, std::uint32_t bottom) {
  const std::uint32_t a = top & 0xFF;
  std::uint32_t out = 0xFF;
  for (int shift = 8; shift <= 24; shift += 8) {
    const std::uint32_t t = top >> shift & 0xFF, b = bottom >> shift & 0xFF;
    out |= ((t * a + b * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

// Cells fill a row from left to right, then the next row. With 64 x 48 cells in 4 columns, cell 5
// is at column 1, row 1: x = 2 + 66 = 68, y = 2 + 50 = 52. Columns must be at least 1, as it is a
// divisor. A value above the number of cells gives the same places as RenderSheet's reduced one.
void SheetCellOrigin(int i, int cellWidth, int cellHeight, int columns, int* x, int* y) {
  *x = kSheetGap + (i % columns) * (cellWidth + kSheetGap);
  *y = kSheetGap + (i / columns) * (cellHeight + kSheetGap);
}

Image RenderSheet(const std::vector<SheetCell>& cells, int cellWidth, int cellHeight, int columns) {
  const int count = static_cast<int>(cells.size());
  // Limits columns to the number of cells, so a short sheet has no unused columns; 3 cells asked
  // for in 8 columns get 3. With no cells the sheet is one empty cell of gutter colour.
  columns = std::max(1, std::min(columns, std::max(count, 1)));
  const int rows = std::max(1, (count + columns - 1) / columns);
  Image sheet;
  // One gap before the first cell and one after each: 4 columns of 64 give 2 + 4 * 66 = 266.
  sheet.width = kSheetGap + columns * (cellWidth + kSheetGap);
  sheet.height = kSheetGap + rows * (cellHeight + kSheetGap);
  sheet.rgba.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 4);
  Fill(&sheet, 0, 0, sheet.width, sheet.height, kSheetGutter);
  for (int i = 0; i < count; ++i) {
    int x0 = 0, y0 = 0;
    SheetCellOrigin(i, cellWidth, cellHeight, columns, &x0, &y0);
    // The squares count from the cell's own corner, so each cell starts with a light one. This is
    // drawn before the picture because the blending below reads it back.
    for (int y = 0; y < cellHeight; ++y) {
      for (int x = 0; x < cellWidth; ++x) {
        PutPixel(&sheet, x0 + x, y0 + y,
                 (x / kChecker + y / kChecker) % 2 == 0 ? kCheckerLight : kCheckerDark);
      }
    }
    // The sheet only borrows the picture, which must stay alive during this call and have a width
    // and height above zero, since both are divisors below.
    const Image* image = cells[i].image;
    if (image == nullptr) {
      // A cross corner to corner, three pixels thick.
      for (int y = 0; y < cellHeight; ++y) {
        // Maps the top row to the left edge and the last row to the right edge. The strokes reach
        // one pixel past the cell at the corners, which the two-pixel gap keeps away from the
        // neighbour.
        const int x = static_cast<int>(static_cast<long long>(y) * (cellWidth - 1) /
                                       std::max(1, cellHeight - 1));
        Fill(&sheet, x0 + x - 1, y0 + y, 3, 1, kPlaceholder);
        Fill(&sheet, x0 + cellWidth - 1 - x - 1, y0 + y, 3, 1, kPlaceholder);
      }
      Fill(&sheet, x0 + cellWidth / 2 - 1, y0 + cellHeight / 2 - 1, 3, 3, kPlaceholder);
    } else {
      // Scale: a whole factor up when it fits, otherwise down to fit.
      const double fit = std::min(static_cast<double>(cellWidth) / image->width,
                                  static_cast<double>(cellHeight) / image->height);
      // Whole factors keep enlarged pixels equally large: a 20 x 20 picture in a 64 x 64 cell fits
      // 3.2 times, is drawn 3 times and so takes 60 x 60, centred with 2 pixels around it.
      const double scale = fit >= 1 ? static_cast<int>(fit) : fit;
      // Keeps very flat pictures visible: 4096 x 1 in a cell 64 wide has scale 1/64, and its
      // height would otherwise round to 0.
      const int w = std::max(1, static_cast<int>(image->width * scale));
      const int h = std::max(1, static_cast<int>(image->height * scale));
      const int left = x0 + (cellWidth - w) / 2, top = y0 + (cellHeight - h) / 2;
      for (int y = 0; y < h; ++y) {
        // Samples at the middle of the target pixel. At scale 3, rows 0 to 2 read source row 0 and
        // row 3 reads row 1; at scale 0.5, rows 0 and 1 read 1 and 3. The minimum holds the result
        // inside the picture if rounding goes over.
        const int sy = std::min(image->height - 1, static_cast<int>((y + 0.5) / scale));
        for (int x = 0; x < w; ++x) {
          const int sx = std::min(image->width - 1, static_cast<int>((x + 0.5) / scale));
          const std::size_t at = (static_cast<std::size_t>(top + y) * sheet.width + (left + x)) * 4;
          std::uint32_t under = static_cast<std::uint32_t>(sheet.rgba[at]) << 24 |
                                sheet.rgba[at + 1] << 16 | sheet.rgba[at + 2] << 8 | 0xFF;
          PutPixel(&sheet, left + x, top + y, Over(image->Pixel(sx, sy), under));
        }
      }
    }
    // Drawn last so that neither the picture nor the cross covers it.
    DrawNumber(&sheet, cells[i].number, x0, y0, cellWidth, cellHeight >= 48 ? 2 : 1);
  }
  return sheet;
}

}  // namespace daitool

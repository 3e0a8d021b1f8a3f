// Image files for the preview and sheet tests (see preview_images.h).
#include "preview_images.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace dai_tool_test {
namespace {

// Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. Bits above the low 16 are
// dropped.
void Put16(std::string* b, std::uint32_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string* b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The run-length kinds report the depth of their palette indices, which is also what the header's
// bit count must hold for them.
int BitsOf(BmpKind kind) {
  switch (kind) {
    case BmpKind::k1:
      return 1;
    case BmpKind::k4:
    case BmpKind::kRle4:
      return 4;
    case BmpKind::k8:
    case BmpKind::kRle8:
      return 8;
    case BmpKind::k16:
      return 16;
    case BmpKind::k24:
    case BmpKind::k24TopDown:
      return 24;
    case BmpKind::k32:
      return 32;
  }
  return 0;
}

bool Paletted(BmpKind kind) { return BitsOf(kind) <= 8; }

// Throws when a picture uses a colour outside the palette, so pictures for paletted kinds must
// take their colours from BmpColours of the same kind.
std::size_t IndexOf(const std::vector<std::uint32_t>& palette, std::uint32_t colour) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == colour) return i;
  }
  throw std::invalid_argument("colour not in the palette");
}

// Run-length codes one row: two or more equal pixels as a run (count,
// value); a stretch of three or more pixels without equal neighbours as a
// literal run (padded to an even number of bytes); shorter stretches as runs
// of one; then the end-of-line mark.
void RleRow(const std::vector<unsigned>& row, bool four, std::string* out) {
  auto run = [&](std::size_t count, unsigned value) {
    out->push_back(static_cast<char>(count));
    // A 4-bit run alternates between the two halves of its value byte, so one colour needs its
    // index in both: index 3 gives 0x33.
    out->push_back(static_cast<char>(four ? (value << 4 | value) : value));
  };
  std::size_t x = 0;
  while (x < row.size()) {
    // The count is a single byte, so 300 equal pixels become a run of 255 and one of 45.
    std::size_t same = 1;
    while (x + same < row.size() && same < 255 && row[x + same] == row[x]) ++same;
    if (same >= 2) {
      run(same, row[x]);
      x += same;
      continue;
    }
    // The stretch ends before a pixel that equals its right neighbour, leaving that pair to a run.
    // For the row 1 2 3 3, literal stops at 2.
    std::size_t literal = 1;
    while (x + literal < row.size() && literal < 254 &&
           !(x + literal + 1 < row.size() && row[x + literal + 1] == row[x + literal])) {
      ++literal;
    }
    // After a zero byte, 0, 1 and 2 mean end of line, end of picture and a move, so a literal run
    // cannot have fewer than three pixels.
    if (literal < 3) {
      for (std::size_t i = 0; i < literal; ++i) run(1, row[x + i]);
      x += literal;
      continue;
    }
    out->push_back(0);
    // This counts pixels, not bytes: five 4-bit pixels write 5 here, then three bytes of indices
    // and one of padding.
    out->push_back(static_cast<char>(literal));
    std::string bytes;
    for (std::size_t i = 0; i < literal; ++i) {
      if (!four) {
        bytes.push_back(static_cast<char>(row[x + i]));
      } else if (i % 2 == 0) {
        bytes.push_back(static_cast<char>(row[x + i] << 4));
      } else {
        bytes.back() = static_cast<char>(bytes.back() | row[x + i]);
      }
    }
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    *out += bytes;
    x += literal;
  }
  out->push_back(0);
  out->push_back(0);
}

}  // namespace

std::string PixelHex(std::uint32_t pixel) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(pixel));
  return text;
}

// For paletted kinds the position in this list is the stored index. For the others, each colour
// must survive the depth unchanged, since tests compare decoded pixels exactly; only the 32-bit
// list has varying alpha.
std::vector<std::uint32_t> BmpColours(BmpKind kind) {
  const std::vector<std::uint32_t> base{0x000000FF, 0xFFFFFFFF, 0xFF0000FF, 0x00FF00FF,
                                        0x0000FFFF, 0xFFFF00FF, 0x00FFFFFF, 0xFF00FFFF,
                                        0x808080FF, 0x804000FF, 0x408020FF, 0x2040A0FF,
                                        0xC0C0C0FF, 0x600060FF, 0x006060FF, 0xF08040FF};
  switch (BitsOf(kind)) {
    case 1:
      return {0x102030FF, 0xE0D0C0FF};
    case 4:
      return base;
    case 8: {
      std::vector<std::uint32_t> colours = base;
      for (std::uint32_t i = 16; i < 256; ++i)
        colours.push_back(i << 24 | (255 - i) << 16 | 0x40FF);
      return colours;
    }
    case 16:  // 5 bits a channel: multiples of 8 with the top bits copied down
      return {0x000000FF, 0xFFFFFFFF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x8C8C8CFF, 0x4A94D6FF};
    case 32:
      return {0x000000FF, 0xFF0000FF, 0x00FF0080, 0x0000FF00, 0x12345678, 0xFFFFFFFF};
    default:
      return base;
  }
}

// Fills rows from the top down. The product term keeps rows from being plain shifts of each other.
// The colour list must not be empty, because its size is the divisor.
Picture PatternPicture(int width, int height, const std::vector<std::uint32_t>& colours, int seed) {
  Picture p;
  p.width = width;
  p.height = height;
  const std::size_t n = colours.size();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::size_t k = static_cast<std::size_t>(x * 3 + y * 7 + (x / 3) * y) % n;
      // Marks the centre with the seed's colour, two pixels across an odd side and three across an
      // even one: width 13 gives x 6 and 7, width 10 gives 4 to 6.
      if (std::abs(2 * x - width) <= 2 && std::abs(2 * y - height) <= 2) k = seed % n;
      p.pixels.push_back(colours[k]);
    }
  }
  return p;
}

Picture SolidPicture(int width, int height, std::uint32_t colour) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<std::size_t>(width) * height, colour);
  return p;
}

// Builds the pixel data first because the header records its size. Run-length files end with 0 0 0
// 1, the last end of line and the end of picture, and tests cut or replace those trailing bytes.
std::string MakeBmp(const Picture& picture, BmpKind kind) {
  const int bits = BitsOf(kind);
  const bool rle = kind == BmpKind::kRle4 || kind == BmpKind::kRle8;
  const bool topDown = kind == BmpKind::k24TopDown;
  const std::vector<std::uint32_t> palette =
      Paletted(kind) ? BmpColours(kind) : std::vector<std::uint32_t>();
  // The longer header has room for the alpha mask, which the 40-byte one lacks.
  const std::uint32_t infoSize = kind == BmpKind::k32 ? 108 : 40;

  std::string pixels;
  if (rle) {
    for (int row = picture.height - 1; row >= 0; --row) {
      std::vector<unsigned> indices;
      for (int x = 0; x < picture.width; ++x) {
        indices.push_back(static_cast<unsigned>(IndexOf(palette, picture.At(x, row))));
      }
      RleRow(indices, kind == BmpKind::kRle4, &pixels);
    }
    pixels.push_back(0);
    pixels.push_back(1);
  } else {
    // Rows are padded to a multiple of four bytes: 13 pixels of 24 bits take 39 bytes and get a
    // stride of 40.
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * bits + 31) / 32 * 4;
    for (int r = 0; r < picture.height; ++r) {
      const int y = topDown ? r : picture.height - 1 - r;
      std::string row(stride, '\0');
      for (int x = 0; x < picture.width; ++x) {
        const std::uint32_t c = picture.At(x, y);
        const std::uint32_t red = c >> 24, green = c >> 16 & 0xFF, blue = c >> 8 & 0xFF,
                            alpha = c & 0xFF;
        if (bits <= 8) {
          const std::size_t index = IndexOf(palette, c);
          const std::size_t bit = static_cast<std::size_t>(x) * bits;
          // The leftmost pixel takes the highest bits. At 1 bit, x = 10 lands in byte 1, shifted
          // left by 5.
          row[bit / 8] = static_cast<char>(row[bit / 8] | index << (8 - bits - bit % 8));
        } else if (bits == 16) {
          // Five bits a channel with the top bit clear: 0x4A94D6FF gives 9, 18 and 26, packed as
          // 0x265A.
          const std::uint32_t v = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
          row[2 * x] = static_cast<char>(v & 0xFF);
          row[2 * x + 1] = static_cast<char>(v >> 8);
        } else {
          const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
          row[at] = static_cast<char>(blue);
          row[at + 1] = static_cast<char>(green);
          row[at + 2] = static_cast<char>(red);
          if (bits == 32) row[at + 3] = static_cast<char>(alpha);
        }
      }
      pixels += row;
    }
  }

  const std::uint32_t paletteBytes = static_cast<std::uint32_t>(palette.size() * 4);
  const std::uint32_t offset = 14 + infoSize + paletteBytes;
  std::string b = "BM";
  Put32(&b, offset + static_cast<std::uint32_t>(pixels.size()));
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, infoSize);
  Put32(&b, static_cast<std::uint32_t>(picture.width));
  // A negative height tells the decoder that the top row comes first.
  Put32(&b, static_cast<std::uint32_t>(topDown ? -picture.height : picture.height));
  Put16(&b, 1);
  // This field starts at byte 28 and the compression at byte 30; tests patch both by position, so
  // the order and widths of the fields above matter.
  Put16(&b, static_cast<std::uint32_t>(bits));
  // 1 is RLE8, 2 is RLE4, 3 means channel masks follow, and 0 is uncompressed, which at 16 bits
  // implies five bits a channel.
  Put32(&b, kind == BmpKind::kRle8 ? 1 : kind == BmpKind::kRle4 ? 2 : kind == BmpKind::k32 ? 3 : 0);
  Put32(&b, static_cast<std::uint32_t>(pixels.size()));
  Put32(&b, 2835);
  Put32(&b, 2835);
  Put32(&b, static_cast<std::uint32_t>(palette.size()));
  Put32(&b, 0);
  if (infoSize == 108) {
    Put32(&b, 0x00FF0000);  // red, green, blue and alpha masks
    Put32(&b, 0x0000FF00);
    Put32(&b, 0x000000FF);
    Put32(&b, 0xFF000000);
    Put32(&b, 0x73524742);  // "sRGB"
    b.append(48, '\0');     // endpoints and gamma, unused for sRGB
  }
  // Entries are blue, green, red and a reserved zero, so a palette colour's alpha is not stored.
  for (std::uint32_t c : palette) {
    b.push_back(static_cast<char>(c >> 8 & 0xFF));
    b.push_back(static_cast<char>(c >> 16 & 0xFF));
    b.push_back(static_cast<char>(c >> 24));
    b.push_back(0);
  }
  return b + pixels;
}

// The announced size and the data are independent, so a test can make them disagree: 64x64 with
// 100 bytes gives a 154-byte file where 54 + 64 * 192 = 12342 are needed.
std::string BmpHeaderOnly(long width, long height, std::size_t dataBytes) {
  std::string b = "BM";
  Put32(&b, static_cast<std::uint32_t>(54 + dataBytes));
  Put32(&b, 0);
  Put32(&b, 54);
  Put32(&b, 40);
  Put32(&b, static_cast<std::uint32_t>(width));
  Put32(&b, static_cast<std::uint32_t>(height));
  Put16(&b, 1);
  Put16(&b, 24);
  Put32(&b, 0);
  Put32(&b, 0);
  Put32(&b, 2835);
  Put32(&b, 2835);
  Put32(&b, 0);
  Put32(&b, 0);
  return b + std::string(dataBytes, '\0');
}

}  // namespace dai_tool_test

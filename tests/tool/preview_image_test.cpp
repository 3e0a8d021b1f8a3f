// The image module of preview and sheet: decoding every BMP depth against the
// source pixels, the refusals of damaged and oversized files, the colour key,
// PNG round trips and the contact sheet's layout.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <string>

#include "image/image.h"
#include "preview_images.h"

namespace dai_tool_test {
namespace {

using daitool::DecodeImage;
using daitool::Image;

// Every pixel of image against picture; the first difference is reported.
::testing::AssertionResult SamePixels(const Image& image, const Picture& picture) {
  if (image.width != picture.width || image.height != picture.height) {
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height
                                         << ", expected " << picture.width << "x" << picture.height;
  }
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (image.Pixel(x, y) != picture.At(x, y)) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << PixelHex(image.Pixel(x, y))
               << ", expected " << PixelHex(picture.At(x, y));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct DepthCase {
  const char* name;
  BmpKind kind;
};

TEST(PreviewImage, EveryBmpDepthDecodesToTheSourcePixels) {
  const DepthCase cases[] = {
      {"1 bit", BmpKind::k1},
      {"4 bits", BmpKind::k4},
      {"8 bits", BmpKind::k8},
      {"16 bits", BmpKind::k16},
      {"24 bits", BmpKind::k24},
      {"32 bits", BmpKind::k32},
      {"RLE4", BmpKind::kRle4},
      {"RLE8", BmpKind::kRle8},
      {"24 bits top down", BmpKind::k24TopDown},
  };
  // Odd widths make rows end inside a byte and need padding.
  const int sizes[][2] = {{13, 7}, {1, 1}, {33, 5}};
  for (const DepthCase& c : cases) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" +
                   std::to_string(size[1]));
      const Picture picture = PatternPicture(size[0], size[1], BmpColours(c.kind), 5);
      Image image;
      std::string reason;
      ASSERT_TRUE(DecodeImage(MakeBmp(picture, c.kind), &image, &reason)) << reason;
      EXPECT_TRUE(SamePixels(image, picture));
    }
  }
}

TEST(PreviewImage, RleSkipsLeavePixelsTransparent) {
  // 4x2, RLE8, palette of two colours: "0 2 dx dy" moves past pixels.
  Picture palette = SolidPicture(4, 2, BmpColours(BmpKind::kRle8)[2]);
  std::string bmp = MakeBmp(palette, BmpKind::kRle8);
  // The pixel data (two rows of a run and an end of line, then the end of
  // picture) becomes: bottom row: 1 pixel, move right 2, 1 pixel, end of line;
  // top row: the end of picture at once.
  const std::string rle("\x01\x02\x00\x02\x02\x00\x01\x02\x00\x00\x00\x01", 12);
  bmp = bmp.substr(0, bmp.size() - 10) + rle;
  Image image;
  std::string reason;
  ASSERT_TRUE(DecodeImage(bmp, &image, &reason)) << reason;
  const std::uint32_t red = BmpColours(BmpKind::kRle8)[2];
  EXPECT_EQ(PixelHex(image.Pixel(0, 1)), PixelHex(red));
  EXPECT_EQ(image.Pixel(1, 1) & 0xFF, 0u);
  EXPECT_EQ(image.Pixel(2, 1) & 0xFF, 0u);
  EXPECT_EQ(PixelHex(image.Pixel(3, 1)), PixelHex(red));
  EXPECT_EQ(image.Pixel(0, 0) & 0xFF, 0u);
  EXPECT_TRUE(image.HasAlpha());
}

TEST(PreviewImage, PngRoundTripKeepsPixelsAndAlpha) {
  const Picture picture = PatternPicture(9, 4, BmpColours(BmpKind::k32), 1);
  Image source;
  source.width = picture.width;
  source.height = picture.height;
  for (std::uint32_t p : picture.pixels) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      source.rgba.push_back(static_cast<std::uint8_t>(p >> shift));
    }
  }
  std::string png;
  ASSERT_TRUE(daitool::EncodePng(source, &png));
  ASSERT_EQ(png.substr(1, 3), "PNG");
  Image back;
  std::string reason;
  ASSERT_TRUE(DecodeImage(png, &back, &reason)) << reason;
  EXPECT_TRUE(SamePixels(back, picture));
  EXPECT_TRUE(back.HasAlpha());
}

// The picture as a TGA file (stb_image_write's, uncompressed or RLE).
std::string MakeTga(const Picture& picture, bool rle) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t p : picture.pixels) {
    for (int shift = 24; shift >= 0; shift -= 8)
      rgba.push_back(static_cast<std::uint8_t>(p >> shift));
  }
  std::string tga;
  stbi_write_tga_with_rle = rle ? 1 : 0;
  stbi_write_tga_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &tga, picture.width, picture.height, 4, rgba.data());
  stbi_write_tga_with_rle = 1;
  return tga;
}

TEST(PreviewImage, TgaDecodesToTheSourcePixels) {
  const Picture picture = PatternPicture(11, 6, BmpColours(BmpKind::k32), 2);
  for (bool rle : {false, true}) {
    SCOPED_TRACE(rle ? "RLE" : "uncompressed");
    Image image;
    std::string reason;
    ASSERT_TRUE(DecodeImage(MakeTga(picture, rle), &image, &reason)) << reason;
    EXPECT_TRUE(SamePixels(image, picture));
  }
}

TEST(PreviewImage, ColourKeyMakesOnlyThatColourTransparent) {
  const std::vector<std::uint32_t> colours = BmpColours(BmpKind::k8);
  const Picture picture = PatternPicture(10, 10, colours, 3);
  Image image;
  std::string reason;
  ASSERT_TRUE(DecodeImage(MakeBmp(picture, BmpKind::k8), &image, &reason)) << reason;
  EXPECT_FALSE(image.HasAlpha());
  const std::uint32_t key = colours[3];
  daitool::ApplyColourKey(key >> 8, &image);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const std::uint32_t expected =
          picture.At(x, y) == key ? (key & 0xFFFFFF00u) : picture.At(x, y);
      ASSERT_EQ(PixelHex(image.Pixel(x, y)), PixelHex(expected)) << x << ", " << y;
    }
  }
}

// A PNG header (signature and IHDR) announcing width x height, nothing after.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>(v >> shift));
  };
  put32(13);
  b += "IHDR";
  put32(width);
  put32(height);
  b += std::string("\x08\x06\x00\x00\x00", 5);
  put32(0);  // CRC, not checked by the decoder
  return b;
}

struct BadCase {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the reason given
};

TEST(PreviewImage, DamagedAndOversizedFilesAreRefusedWithAReason) {
  const Picture small = PatternPicture(8, 8, BmpColours(BmpKind::k24), 0);
  const std::string bmp24 = MakeBmp(small, BmpKind::k24);
  std::string rleCut = MakeBmp(SolidPicture(8, 2, BmpColours(BmpKind::kRle8)[1]), BmpKind::kRle8);
  rleCut.resize(rleCut.size() - 4);  // drop the last end of line and end of picture
  std::string rlePast = MakeBmp(SolidPicture(8, 2, BmpColours(BmpKind::kRle8)[1]), BmpKind::kRle8);
  rlePast[rlePast.size() - 8] = 9;  // the first row's run is one pixel too long
  std::string rleBadBits =
      MakeBmp(SolidPicture(4, 4, BmpColours(BmpKind::kRle8)[1]), BmpKind::kRle8);
  rleBadBits[28] = 24;  // RLE8 with 24 bits per pixel
  std::string compressed = bmp24;
  compressed[30] = 4;  // JPEG inside BMP
  std::string png;
  {
    Image image;
    std::string reason;
    ASSERT_TRUE(DecodeImage(bmp24, &image, &reason));
    ASSERT_TRUE(daitool::EncodePng(image, &png));
  }
  const std::string tga = MakeTga(small, false);
  std::string tgaHuge = tga;
  tgaHuge[12] = tgaHuge[14] = 0x30;  // 30000 = 0x7530
  tgaHuge[13] = tgaHuge[15] = 0x75;
  const BadCase cases[] = {
      {"empty", "", "empty"},
      {"not an image", "this is a text file, not a picture\n", "not an image"},
      {"BMP cut inside its header", bmp24.substr(0, 20), "ends inside its header"},
      {"BMP of 0x0", BmpHeaderOnly(0, 0), "0x0 pixels"},
      {"BMP of 5x0", BmpHeaderOnly(5, 0), "5x0 pixels"},
      {"BMP of 30000x30000", BmpHeaderOnly(30000, 30000), "larger than the limit of 4096x4096"},
      {"BMP of 4097x1", BmpHeaderOnly(4097, 1), "larger than the limit"},
      {"BMP whose header lies about its size", BmpHeaderOnly(64, 64, 100),
       "needs 12342 bytes, but the file has 154"},
      {"BMP cut short", bmp24.substr(0, bmp24.size() - 1), "but the file has"},
      {"BMP compression not supported", compressed, "compression 4 is not supported"},
      {"RLE8 cut short", rleCut, "cut short"},
      {"RLE8 run past the row", rlePast, "runs past the picture's row"},
      {"RLE8 with 24 bits", rleBadBits, "not a valid combination"},
      {"PNG of 0x0", PngHeaderOnly(0, 0), "0x0 pixels"},
      {"PNG of 30000x30000", PngHeaderOnly(30000, 30000), "larger than the limit"},
      {"PNG whose data is missing", PngHeaderOnly(16, 16), "cannot be decoded"},
      {"PNG cut short", png.substr(0, png.size() / 2), "cannot be decoded"},
      {"TGA whose header lies about its size", tga.substr(0, tga.size() - 4),
       "needs 274 bytes, but the file has 270"},
      {"TGA of 30000x30000", tgaHuge, "30000x30000 pixels, larger than the limit"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    std::string reason;
    EXPECT_FALSE(DecodeImage(c.bytes, &image, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  }
}

TEST(PreviewImage, SheetCellsHoldTheFramesCentresAndNumbers) {
  // Three frames of different sizes and a missing one, two columns.
  const Picture a = SolidPicture(10, 10, 0xFF0000FF);
  const Picture b = SolidPicture(30, 10, 0x00FF00FF);
  Picture c = SolidPicture(5, 40, 0x0000FFFF);
  // The middle rows differ from the rest (scaled down by 2, the cell's centre
  // must still land in them).
  for (int y = 17; y < 23; ++y) {
    for (int x = 0; x < 5; ++x) c.pixels[y * 5 + x] = 0xFFFF00FF;
  }
  Image images[3];
  const Picture* pictures[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    std::string reason;
    ASSERT_TRUE(DecodeImage(MakeBmp(*pictures[i], BmpKind::k24), &images[i], &reason));
  }
  std::vector<daitool::SheetCell> cells(4);
  for (int i = 0; i < 3; ++i) cells[i].image = &images[i];
  for (int i = 0; i < 4; ++i) cells[i].number = 10 + i;
  const Image sheet = daitool::RenderSheet(cells, 20, 20, 2);
  EXPECT_EQ(sheet.width, 2 + 2 * 22);
  EXPECT_EQ(sheet.height, 2 + 2 * 22);
  const std::uint32_t centres[4] = {0xFF0000FF, 0x00FF00FF, 0xFFFF00FF, daitool::kPlaceholder};
  for (int i = 0; i < 4; ++i) {
    int x = 0, y = 0;
    daitool::SheetCellOrigin(i, 20, 20, 2, &x, &y);
    EXPECT_EQ(PixelHex(sheet.Pixel(x + 10, y + 10)), PixelHex(centres[i])) << "cell " << i;
    // The number's box in the corner: black with white digit strokes.
    EXPECT_EQ(PixelHex(sheet.Pixel(x, y)), "000000FF") << "cell " << i;
    EXPECT_EQ(PixelHex(sheet.Pixel(x + 2, y + 2)), "FFFFFFFF") << "cell " << i;
  }
  // Frame b is scaled down to 20x6 and centred: above it the checkerboard.
  int bx = 0, by = 0;
  daitool::SheetCellOrigin(1, 20, 20, 2, &bx, &by);
  EXPECT_EQ(PixelHex(sheet.Pixel(bx + 17, by + 6)), PixelHex(daitool::kCheckerLight));
  EXPECT_EQ(PixelHex(sheet.Pixel(bx + 17, by + 7)), "00FF00FF");
  EXPECT_EQ(PixelHex(sheet.Pixel(bx + 17, by + 12)), "00FF00FF");
  EXPECT_EQ(PixelHex(sheet.Pixel(bx + 17, by + 14)), PixelHex(daitool::kCheckerDark));
  // The gutter between cells.
  EXPECT_EQ(PixelHex(sheet.Pixel(22, 5)), PixelHex(daitool::kSheetGutter));
}

}  // namespace
}  // namespace dai_tool_test

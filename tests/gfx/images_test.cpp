/*
 * Checks the image and font assets: PNG decoding, greying, portraits with their silhouettes,
 * smaller mip levels, the choice of a mark size and the test of a game font. Small PNG files are
 * assembled in memory by png(), so that colour type, bit depth and size can be chosen freely,
 * including sizes that must be refused. Portrait and font tests write into a temporary folder, and
 * the portrait test points the user's data folder there, so its steps build on the files left by
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "assets/embedded.h"
#include "assets/fonts.h"
#include "assets/images.h"
#include "gfx/font_check.h"
#include "platform/system.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// A PNG of any colour type and bit depth, from its raw scanlines.
std::string png(std::uint32_t w, std::uint32_t h, int depth, int type, const std::vector<std::uint8_t>& rows,
                const std::string& extra_chunks = "") {
  // PNG stores its numbers with the highest byte first, whatever the machine's own order.
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // The length field counts the data alone, while the checksum covers tag and data. An empty IEND
  // therefore has length 0 but a checksum over four bytes.
  auto chunk = [&](const std::string& tag, const std::string& data) {
    std::string body = tag + data;
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32(std::uint32_t(data.size())) + body + be32(crc);
  };
  // The zero bytes are appended as single characters, since a string literal would end at them.
  // They select the standard compression and filter methods and no interlacing, and bring the
  // header to its 13 bytes.
  std::string ihdr = be32(w) + be32(h) + char(depth) + char(type) + '\0' + '\0' + '\0';
  uLongf n = compressBound(uLong(rows.size()));
  std::string z(n, '\0');
  // n goes in as the room available and comes back as the compressed length, hence the resize
  // after it. The rows must already hold the filter byte that starts each scanline.
  compress(reinterpret_cast<Bytef*>(z.data()), &n, rows.data(), uLong(rows.size()));
  z.resize(n);
  // The extra chunks go before IDAT, where a palette and its transparency have to stand.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + extra_chunks + chunk("IDAT", z) + chunk("IEND", "");
}
// A view that owns nothing: the string must outlive its use. A temporary passed straight into a
// decode call lasts until that call has returned.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string palette_chunks() {
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& tag, const std::string& data) {
    std::string body = tag + data;
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32(std::uint32_t(data.size())) + body + be32(crc);
  };
  // The lengths are given because the data contains zero bytes. tRNS holds one alpha for two
  // palette entries, so red gets 128 and blue stays opaque.
  return chunk("PLTE", std::string("\xff\x00\x00\x00\x00\xff", 6)) + chunk("tRNS", std::string("\x80", 1));
}

// The first 0 in each row list is the filter byte, meaning no filter. In the 1-bit row the
// leftmost pixel is the highest bit, so 0b01000000 is black, then white.
TEST(Images, DecodeExpandsEveryFormatAndKeepsTheCap) {
  // 1-bit grey: two pixels, black then white.
  auto grey = decode_png_rgba(bytes(png(2, 1, 1, 0, {0, 0b01000000})));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
  // A palette with transparency: red at alpha 128, then blue opaque.
  auto pal = decode_png_rgba(bytes(png(2, 1, 8, 3, {0, 0, 1}, palette_chunks())));
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->pixels, (std::vector<std::uint8_t>{255, 0, 0, 128, 0, 0, 255, 255}));
  // Grey with alpha, 16 bits a sample: stripped to 8.
  auto ga16 = decode_png_rgba(bytes(png(1, 1, 16, 4, {0, 0x12, 0x34, 0xAB, 0xCD})));
  ASSERT_TRUE(ga16);
  EXPECT_EQ(ga16->pixels, (std::vector<std::uint8_t>{0x12, 0x12, 0x12, 0xAB}));
  // More than 64 MiB of pixels is refused before any is decoded.
  EXPECT_FALSE(decode_png_rgba(bytes(png(4097, 4096, 8, 6, {0}))));
  // The size refused above needs 4097 * 4096 * 4 bytes, 16384 more than 64 MiB; the same pixel
  // format at 1 x 1 decodes.
  EXPECT_TRUE(decode_png_rgba(bytes(png(1, 1, 8, 6, {0, 1, 2, 3, 4}))));
}

TEST(Images, Desaturate) {
  const std::vector<std::uint8_t> red{255, 0, 0, 128};
  EXPECT_EQ(desaturate(red, 1.0f, 1.0f), (std::vector<std::uint8_t>{54, 54, 54, 128}));
  // The grey of pure red is 54. Red becomes 54 * 0.85 + 255 * 0.15 = 84.15, times 0.8 = 67.3;
  // green and blue become 45.9 * 0.8 = 36.7, cut to 36. Alpha is untouched.
  EXPECT_EQ(desaturate(red, 0.85f, 0.8f), (std::vector<std::uint8_t>{67, 36, 36, 128}));
  EXPECT_EQ(desaturate(red, 0.0f, 1.0f), red);
  EXPECT_EQ(desaturate(std::vector<std::uint8_t>{200, 200, 200, 9}, 0.0f, 2.0f), (std::vector<std::uint8_t>{255, 255, 255, 9}));
}

TEST(Images, PortraitsFallBackToTheBuiltInOnes) {
  test::TempDir dir;
  test::EnvGuard env;
  // One variable for the data folder on Linux and one for Windows, so the same steps run on both.
  env.set("XDG_DATA_HOME", dir.path().string()).set("LOCALAPPDATA", dir.path().string());
  for (std::string_view name : kBuiltInLegends) {
    SCOPED_TRACE(name);
    auto img = legend_portrait_image(name);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->height, 256u);
  }
  // The silhouette has the pad on both sides: 291 + 2 * 5 = 301 wide and 256 + 2 * 5 = 266 high.
  PortraitImages ember = make_portrait_images(*legend_portrait_image("ember"));
  EXPECT_EQ(ember.color.width, 291u);
  EXPECT_EQ(ember.pad, 5u);
  EXPECT_EQ(ember.silhouette.width, 301u);
  EXPECT_EQ(ember.silhouette.height, 266u);
  EXPECT_FALSE(legend_portrait_image("unknown"));

  // A user's file takes over; a broken one falls back; one without a
  // built-in stays none when broken.
  fs::path assets = dir / "tamberlune-launcher" / "assets";
  // A single pixel is enough: width 1 cannot be mistaken for the built-in portrait's 291.
  std::vector<std::uint8_t> blue{0, 0, 255, 255};
  auto user = encode_png_rgba(1, 1, blue);
  dir.write("tamberlune-launcher/assets/legend_ember.png", std::string(user->begin(), user->end()));
  EXPECT_EQ(legend_portrait_image("ember")->width, 1u);
  dir.write("tamberlune-launcher/assets/legend_orion.png", std::string(user->begin(), user->end()));
  EXPECT_EQ(legend_portrait_image("orion")->pixels, blue);
  dir.write("tamberlune-launcher/assets/legend_ember.png", "not a png");
  EXPECT_EQ(legend_portrait_image("ember")->width, 291u);
  dir.write("tamberlune-launcher/assets/legend_orion.png", "not a png");
  EXPECT_FALSE(legend_portrait_image("orion"));
  // A folder named like the file is no file.
  fs::create_directories(assets / "legend_vector.png");
  EXPECT_FALSE(find_asset_file("legend_vector.png"));
  // The file holds broken data by now and is still found: the search looks for a file and does not
  // judge its content.
  EXPECT_EQ(find_asset_file("legend_orion.png"), assets / "legend_orion.png");
}

TEST(Images, SilhouetteIsTheAlphaGrownByThePad) {
  // A single opaque pixel in a 1 × 112 column: pad 2, so a 5 × 5 square.
  RgbaImage img{1, 112, std::vector<std::uint8_t>(112 * 4, 0)};
  // With a width of 1, the index is the row times 4, plus 3 for alpha. The pad shifts this pixel
  // to column 2, row 52, and growing it by 2 fills columns 0 to 4 and rows 50 to 54.
  img.pixels[50 * 4 + 3] = 200;
  PortraitImages p = make_portrait_images(img);
  ASSERT_EQ(p.pad, 2u);
  ASSERT_EQ(p.silhouette.width, 5u);
  auto alpha = [&](std::uint32_t x, std::uint32_t y) { return p.silhouette.pixels[(y * 5 + x) * 4 + 3]; };
  for (std::uint32_t y = 50; y <= 54; ++y)
    for (std::uint32_t x = 0; x < 5; ++x) EXPECT_EQ(alpha(x, y), 200) << x << "," << y;
  EXPECT_EQ(alpha(2, 49), 0);
  EXPECT_EQ(alpha(2, 55), 0);
  EXPECT_EQ(p.silhouette.pixels[(52 * 5 + 2) * 4], 255);  // white
}

TEST(Images, MipLevelsHalveDownToOnePixel) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::vector<std::uint8_t> rgba;
    std::vector<std::vector<std::uint8_t>> levels;
  };
  // The levels leave out the full-size image. In the first row red is 7 / 4 = 1.75, giving 2, and
  // alpha is 10 / 4 = 2.5, giving 3. In the second, only 10 and 20 are averaged.
  const Case cases[] = {
      {"2 x 2: the rounded mean", 2, 2, {0, 10, 255, 1, 1, 10, 255, 2, 2, 10, 255, 3, 4, 11, 255, 4}, {{2, 10, 255, 3}}},
      {"3 x 1: the odd column is left out", 3, 1, {10, 0, 0, 0, 20, 0, 0, 0, 250, 0, 0, 0}, {{15, 0, 0, 0}}},
      {"1 x 1: no smaller level", 1, 1, {9, 9, 9, 9}, {}},
      {"too few pixels for the size: none", 2, 2, {1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(make_mip_levels(c.w, c.h, c.rgba).pixels, c.levels);
  }
  // 5 x 3 goes 2 x 1, then 1 x 1.
  const MipLevels chain = make_mip_levels(5, 3, std::vector<std::uint8_t>(5 * 3 * 4, 7));
  // Each side is halved and rounded down but never below 1: 5 and 3 give 2 and 1, then 1 and 1.
  ASSERT_EQ(chain.pixels.size(), 2u);
  EXPECT_EQ(chain.pixels[0].size(), 2u * 1 * 4);
  EXPECT_EQ(chain.pixels[1], std::vector<std::uint8_t>(4, 7));
}

TEST(Images, PickImageSize) {
  struct Case {
    float wanted;
    std::uint32_t size;
  };
  // The smallest size not below the wanted one is taken, so 63.6 skips 63 for 84. Beyond the
  // largest size, the largest is used.
  const Case cases[] = {{62.6f, 63}, {63.6f, 84}, {500, 360}, {10, 42}, {41.5f, 42}, {360, 360}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(kMarkSizes[pick_image_size(kMarkSizes, c.wanted)], c.size);
  }
  // Both layers must be embedded as square images in each listed size, or a picked index would
  // have no picture.
  for (std::uint32_t size : kMarkSizes) {
    SCOPED_TRACE(size);
    for (const char* layer : {"l", "g"}) {
      auto img = decode_png_rgba(embedded_file("images/mark-" + std::string(layer) + std::to_string(size) + ".png"));
      ASSERT_TRUE(img);
      EXPECT_EQ(img->width, size);
      EXPECT_EQ(img->height, size);
    }
  }
}

TEST(GameFont, OnlyAUsableFontIsTaken) {
  test::TempDir dir;
  auto mono = embedded_file("fonts/JetBrainsMono-Regular.ttf");
  std::string good(reinterpret_cast<const char*>(mono.data()), mono.size());
  EXPECT_TRUE(check_font_file(mono));
  EXPECT_TRUE(check_font_file(embedded_file("fonts/LeagueSpartan-Black.otf")));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  // Starts at 12 to leave the font's file header intact, so that the damage lies in the table
  // records behind it.
  for (std::size_t i = 12; i < 400; i += 7) flipped[i] = char(~flipped[i]);  // the table directory
  const Case bad[] = {{"empty", ""},
                      {"text", "not a font at all"},
                      {"cut", good.substr(0, good.size() / 10)},
                      {"header only", good.substr(0, 64)},
                      {"table directory scrambled", flipped}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(check_font_file(bytes(c.bytes)));
    std::string why;
    // The same bytes are also tried through a file, where a refusal means an empty result plus a
    // reason in why.
    EXPECT_TRUE(read_checked_font(dir.write("game_font.ttf", c.bytes), &why).empty());
    EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(read_checked_font(dir.write("game_font.ttf", good)).size(), good.size());
  EXPECT_TRUE(read_checked_font(dir / "missing.ttf").empty());
}

}  // namespace
}  // namespace tl

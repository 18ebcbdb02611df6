/*
 * Builds small PNG files in memory and checks that decode_png_rgba turns them into 8-bit RGBA
 * pixels or refuses them. png() writes the signature, IHDR, the extra chunks, one IDAT and IEND,
 * leaving the framing to chunk() and the big-endian numbers to put32(). decode() then passes the
 * string's bytes to the decoder.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>

#include "core/png.h"

namespace tl {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}

// The length counts the data alone, but the checksum covers type and data together, hence the
// joined body.
void chunk(std::string& out, std::string_view type, std::string_view data) {
  put32(out, std::uint32_t(data.size()));
  std::string body = std::string(type) + std::string(data);
  out += body;
  put32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG of the given header, its raw rows (each prefixed with filter 0 here)
// and extra chunks before the data (PLTE, tRNS...), written by hand so that
// every colour type and depth can be made.
std::string png(std::uint32_t w, std::uint32_t h, int depth, int colour_type, const std::vector<std::string>& rows,
                const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::string out = "\x89PNG\r\n\x1A\n";
  std::string ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr += char(depth);
  ihdr += char(colour_type);
  // Compression, filter and interlace methods, all zero. The explicit length is needed because a
  // plain literal would end at its first zero byte.
  ihdr += std::string("\0\0\0", 3);
  chunk(out, "IHDR", ihdr);
  for (const auto& [type, data] : extra) chunk(out, type, data);
  std::string raw;
  for (const auto& r : rows) raw += '\0' + r;
  // compressBound gives the worst-case size. compress stores the real one in len, and the resize
  // drops the unused tail so that it does not end up in IDAT.
  uLongf len = compressBound(uLong(raw.size()));
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  z.resize(len);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return out;
}

std::string u16(std::uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }

std::optional<RgbaImage> decode(std::string_view bytes) {
  return decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(PngDecoding, ColourTypesComeOutAsPlainRgba) {
  struct Case {
    const char* what;
    std::string file;
    Bytes want;  // two pixels
  };
  // Taking the high byte differs from rounding: 0x12FF must give 0x12, where scaling to the
  // nearest value would give 0x13. In the 2-bit row the samples are 01 and 11, so 1 * 255 / 3 =
  // 0x55 and 3 * 255 / 3 = 0xFF; the other four bits are padding. The palette's tRNS has one
  // entry, so index 0 gets alpha 0x7F and index 1 stays opaque.
  const std::array<Case, 7> cases{{
      // 16-bit samples keep their high byte: no gamma conversion.
      {"grey 16 with tRNS", png(2, 1, 16, 0, {u16(0x4000) + u16(0x1234)}, {{"tRNS", u16(0x1234)}}),
       {0x40, 0x40, 0x40, 0xFF, 0x12, 0x12, 0x12, 0x00}},
      {"grey-alpha 16", png(2, 1, 16, 4, {u16(0x4000) + u16(0x8000) + u16(0x12FF) + u16(0xFFFF)}),
       {0x40, 0x40, 0x40, 0x80, 0x12, 0x12, 0x12, 0xFF}},
      {"grey 2-bit", png(2, 1, 2, 0, {std::string(1, char(0b01110000))}), {0x55, 0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"palette with tRNS", png(2, 1, 8, 3, {std::string("\x01\x00", 2)},
                                {{"PLTE", std::string("\x10\x20\x30\x40\x50\x60", 6)}, {"tRNS", std::string("\x7F", 1)}}),
       {0x40, 0x50, 0x60, 0xFF, 0x10, 0x20, 0x30, 0x7F}},
      {"rgb 8", png(2, 1, 8, 2, {std::string("\x01\x02\x03\x04\x05\x06", 6)}), {1, 2, 3, 0xFF, 4, 5, 6, 0xFF}},
      {"rgba 16", png(2, 1, 16, 6, {u16(0x0102) + u16(0x0304) + u16(0x0506) + u16(0x0708) + u16(0xFF00) + u16(0) + u16(0) + u16(0)}),
       {1, 3, 5, 7, 0xFF, 0, 0, 0}},
      {"rgba 8 untouched", png(2, 1, 8, 6, {std::string("\x01\x02\x03\x00\xFE\xFD\xFC\x80", 8)}),
       {1, 2, 3, 0, 0xFE, 0xFD, 0xFC, 0x80}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto img = decode(c.file);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 1u);
    EXPECT_EQ(img->pixels, c.want);
  }
}

TEST(PngDecoding, RefusesBrokenAndHugeImages) {
  const std::string good = png(2, 1, 8, 2, {std::string(6, '\x07')});
  std::string bad_crc = good;
  // The signature takes 8 bytes, then length 4, type 4 and data 13, so the checksum occupies bytes
  // 29 to 32.
  bad_crc[30] ^= 1;  // inside IHDR's checksum
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Cutting 20 bytes removes the 12-byte IEND, IDAT's checksum and the last 4 bytes of the
  // compressed stream. The "rows missing" header promises three rows and the data holds one.
  const std::array<Case, 6> cases{{
      {"not a PNG", "GIF89a......"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 20)},
      {"damaged header", bad_crc},
      {"rows missing", png(2, 3, 8, 2, {std::string(6, '\x07')})},
      // 4,500 x 4,000 RGBA needs 72 MB: above the 64 MiB limit, refused before decoding.
      {"above the memory limit", png(4500, 4000, 8, 2, {})},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decode(c.bytes));
  }
  // The undamaged file decodes, so the refusals of its altered copies come from the damage.
  EXPECT_TRUE(decode(good));
}

}  // namespace
}  // namespace tl

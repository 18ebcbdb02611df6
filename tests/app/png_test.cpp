/*
 * Checks that RGBA pixels survive encoding and decoding, that the embedded icon decodes, and that
 * bad input gives an empty result.
 */
#include <gtest/gtest.h>

#include "assets/embedded.h"
#include "core/png.h"

namespace tl {
namespace {

TEST(Png, RoundTripAndEmbeddedIcon) {
  // Two pixels are not opaque, so a codec that dropped or premultiplied alpha would change the
  // bytes.
  std::vector<std::uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9};
  auto png = encode_png_rgba(2, 2, px);
  ASSERT_TRUE(png);
  auto back = decode_png_rgba(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 2u);
  EXPECT_EQ(back->pixels, px);

  auto icon = decode_png_rgba(embedded_file("icon.png"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
}

TEST(Png, BrokenDataGivesNothing) {
  auto png = *encode_png_rgba(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
  const std::vector<std::uint8_t> cases[] = {{}, {1, 2, 3}, cut};
  for (const auto& c : cases) EXPECT_FALSE(decode_png_rgba(c));
  // A 2 x 2 picture needs 16 bytes, so 3 are refused.
  EXPECT_FALSE(encode_png_rgba(2, 2, std::vector<std::uint8_t>(3)));
}

}  // namespace
}  // namespace tl

/*
 * Pins the exact 8-bit results of the colour functions: packing, conversion to and from HSV, hex
 * parsing and printing, blending, and the choice of text colour. Most tests walk a table and name
 * the row with SCOPED_TRACE, so a failure shows which input broke. Results are compared without
 * tolerance, which makes the rounding mode of each function part of what is checked: the blends
 * round, while scale_rgb truncates. The launcher presets serve as shared input for the HSV round
 * trip and the text colour.
 */
#include "gfx/color.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace tl {



namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};
// The six launcher colour presets.
constexpr std::uint32_t kPresets[] = {0xA78BFA, 0x4FE3D0, 0xFFD98A, 0xFF6B8B, 0x7CC7FF, 0x7EE08A};

TEST(Color, PackedFormIsDearImGuisAndNumbersAreRedFirst) {
  // Red sits in the lowest byte of the packed form and alpha in the highest, the reverse of the
  // red-first numbers. Those carry no alpha: rgb() ignores the top byte and gives 255, and
  // color_number() drops it.
  EXPECT_EQ((Color{0x11, 0x22, 0x33, 0x44}.packed()), 0x44332211u);
  EXPECT_EQ(Color::from_packed(0x44332211u), (Color{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(rgb(0xFF123456), (Color{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(color_number(Color{0x12, 0x34, 0x56, 7}), 0x123456u);
}

TEST(Color, HsvToColor) {
  struct Case {
    float h, s, v;
    Color want;
  };
  // Hue 30 at half saturation and value works out as 0.5, 0.375 and 0.25, so 127.5, 95.6 and 63.75
  // round to 128, 96 and 64. Hue 360 must equal hue 0.
  const Case cases[] = {
      {0, 1, 1, {255, 0, 0, 255}},     {120, 1, 1, {0, 255, 0, 255}}, {240, 1, 1, {0, 0, 255, 255}},
      {360, 1, 1, {255, 0, 0, 255}},   {30, 0.5f, 0.5f, {128, 96, 64, 255}},
      {200, 0, 0.5f, {128, 128, 128, 255}},  // no saturation: grey, hue ignored
      {0, 0, 0, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.v);
    EXPECT_EQ(hsv_to_color(c.h, c.s, c.v), c.want);
  }
}

TEST(Color, ColorToHsvAndBackForEveryPreset) {
  Hsv grey = color_to_hsv({128, 128, 128, 255});
  EXPECT_EQ(grey.h, 0.0f);
  EXPECT_EQ(grey.s, 0.0f);
  EXPECT_FLOAT_EQ(grey.v, 128 / 255.0f);
  // Black has a maximum of 0, so its saturation must come out as 0 and not as a division by zero.
  Hsv black = color_to_hsv(kBlack);
  EXPECT_EQ(black.h, 0.0f);
  EXPECT_EQ(black.s, 0.0f);
  EXPECT_EQ(black.v, 0.0f);

  // Red and green both maximal take the red formula: hue 60; magenta (red
  // and blue) gives a negative remainder that wraps to 300.
  EXPECT_FLOAT_EQ(color_to_hsv({255, 255, 0, 255}).h, 60.0f);
  EXPECT_FLOAT_EQ(color_to_hsv({255, 0, 255, 255}).h, 300.0f);
  // Alpha is ignored.
  EXPECT_FLOAT_EQ(color_to_hsv({0, 0, 255, 0}).h, 240.0f);

  for (std::uint32_t n : kPresets) {
    SCOPED_TRACE(color_to_hex(rgb(n)));
    Hsv hsv = color_to_hsv(rgb(n));
    EXPECT_GE(hsv.h, 0.0f);
    EXPECT_LT(hsv.h, 360.0f);
    // The way back must hit the same bytes exactly, so the HSV values may not be rounded in
    // between.
    EXPECT_EQ(hsv_to_color(hsv.h, hsv.s, hsv.v), rgb(n));
  }
}

// Unusable text gives opaque black and no error, so a caller cannot tell it from a real "000000".
TEST(Color, ParseHexLenient) {
  struct Case {
    const char* text;
    Color want;
  };
  const Case cases[] = {
      {"0000ff", {0, 0, 255, 255}},
      {"#A78BFA", rgb(0xA78BFA)},
      {"##a78bfa", rgb(0xA78BFA)},
      {"+ff", {0, 0, 255, 255}},
      {"ff", {0, 0, 255, 255}},               // short numbers are fine
      {"12345678", {0x34, 0x56, 0x78, 255}},  // bits above 24 ignored
      {"00000000ff", {0, 0, 255, 255}},       // leading zeros do not overflow
      {"zzzzzz", kBlack},
      {"", kBlack},
      {"#", kBlack},
      {"+", kBlack},
      {"-ff", kBlack},
      {"++ff", kBlack},
      {"123456789", kBlack},  // more than 32 bits
      {" ff", kBlack},        // no trimming here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hex_lenient(c.text), c.want);
  }
}

// Exactly six hex digits must remain once white space at both ends and then leading # signs are
// removed. Anything else gives no value, so the caller can tell bad input from black.
TEST(Color, ParseHexStrict) {
  struct Case {
    const char* text;
    std::optional<Color> want;
  };
  const Color violet = rgb(0xA78BFA);
  // Some literals are split in two because a \x escape takes in all hex digits that follow it;
  // without the split, the A or a after the escape would become part of it.
  const Case cases[] = {
      {"#A78BFA", violet},
      {"A78BFA", violet},
      {"a78bfa", violet},
      {"a78BfA", violet},
      {"  #A78BFA\t\n", violet},
      {"##A78BFA", violet},
      {"\xC2\xA0#A78BFA\xE3\x80\x80", violet},  // no-break space and ideographic space
      {"\xE2\x80\x83" "a78bfa\xE2\x80\xA8", violet},  // em space, line separator
      {"A78BF", std::nullopt},
      {"A78BFA00", std::nullopt},
      {"A78BFA0", std::nullopt},
      {"A78BGA", std::nullopt},
      {"+A78BF", std::nullopt},
      {"#+A78BF", std::nullopt},
      {"A78 BFA", std::nullopt},
      {"A78\xC3\xA9" "FA", std::nullopt},  // a non-ASCII letter
      {"\xE2\x80\x8B" "A78BFA", std::nullopt},  // zero-width space is no white space
      {"# A78BFA", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hex_strict(c.text), c.want);
  }
}

TEST(Color, Blends) {
  const Color accent = rgb(0xA78BFA);
  // The theme's derived colours for the default launcher colour.
  struct Mix {
    float share;
    std::uint32_t base, want;
  };
  // The share belongs to the accent. First row, red: 8 + 0.08 * (167 - 8) = 20.72, rounded to 21,
  // which is 0x15.
  const Mix theme[] = {{0.08f, 0x080812, 0x151225}, {0.06f, 0x06060E, 0x100E1C}, {0.16f, 0x0D0D1C, 0x262140},
                       {0.10f, 0x0A0A17, 0x1A172E}, {0.26f, 0x17172A, 0x3C3560}, {0.22f, 0x9096AD, 0x9594BE}};
  for (const Mix& m : theme) {
    SCOPED_TRACE(m.share);
    EXPECT_EQ(mix_rgb(accent, m.share, rgb(m.base)), rgb(m.want));
  }
  // mix_rgb does not clamp t: it extrapolates and saturates; alpha is 255.
  EXPECT_EQ(mix_rgb({200, 100, 10, 0}, 1.5f, {100, 120, 250, 0}), (Color{250, 90, 0, 255}));
  EXPECT_EQ(mix_rgb({255, 0, 0, 255}, 2.0f, {0, 255, 0, 255}), (Color{255, 0, 0, 255}));
  // A negative t moves away from the first colour: 200 - (10 - 200) = 390, cut to 255.
  EXPECT_EQ(mix_rgb({10, 10, 10, 255}, -1.0f, {200, 200, 200, 255}), (Color{255, 255, 255, 255}));

  // mix_rgba takes t last and runs from the first colour to the second, whereas mix_rgb takes it
  // in the middle as the share of its first colour. It also blends alpha and limits t to 0..1,
  // with NaN treated as 0.
  const Color from{0, 100, 200, 0}, to{255, 0, 100, 255};
  struct Rgba {
    float t;
    Color want;
  };
  const Rgba rgba[] = {{0, from},
                       {1, to},
                       {1.5f, to},
                       {-3, from},
                       {std::numeric_limits<float>::quiet_NaN(), from},
                       {0.5f, {128, 50, 150, 128}}};  // 127.5 rounds away from zero
  for (const Rgba& c : rgba) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(mix_rgba(from, to, c.t), c.want);
  }

  const Color c{200, 101, 3, 255};
  struct Fade {
    float factor;
    Color want;
  };
  // All four channels are scaled, alpha included, and the factor is limited to 0..1. At 0.5, 101
  // gives 50.5 and 3 gives 1.5, rounded to 51 and 2.
  const Fade fades[] = {{1, c}, {2, c}, {0, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {0.5f, {100, 51, 2, 128}},
                        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0}}};
  for (const Fade& f : fades) {
    SCOPED_TRACE(f.factor);
    EXPECT_EQ(fade_color(c, f.factor), f.want);
  }

  EXPECT_EQ(scale_rgb({200, 100, 0, 77}, 1.5f), (Color{255, 150, 0, 77}));
  EXPECT_EQ(scale_rgb({3, 3, 3, 255}, 0.5f), (Color{1, 1, 1, 255}));  // truncation, not rounding
  EXPECT_EQ(scale_rgb({3, 3, 3, 9}, -1.0f), (Color{0, 0, 0, 9}));
  // 167 * 1.12 = 187.04 and 139 * 1.12 = 155.68 lose their fractions; 250 * 1.12 = 280 is cut to
  // 255. Alpha is left as it was.
  EXPECT_EQ(scale_rgb(accent, 1.12f), (Color{187, 155, 255, 255}));
}

TEST(Color, HexTextAndReadableText) {
  // Letters are lower case, each channel takes two digits, and alpha is not printed.
  EXPECT_EQ(color_to_hex({255, 0, 16, 7}), "#ff0010");
  EXPECT_EQ(color_to_hex(rgb(0xA78BFA)), "#a78bfa");
  EXPECT_EQ(color_to_hex(kBlack), "#000000");

  const Color dark = rgb(0x0B0918);
  for (std::uint32_t n : kPresets) {
    SCOPED_TRACE(color_to_hex(rgb(n)));
    EXPECT_EQ(readable_text_color(rgb(n)), dark);
  }
  // These two greyish colours lie on either side of the switch between dark and white text; the
  // exact limit is not fixed here.
  EXPECT_EQ(readable_text_color(rgb(0x9FB0C8)), dark);
  EXPECT_EQ(readable_text_color(rgb(0x404040)), kWhite);
  EXPECT_EQ(readable_text_color(kBlack), kWhite);
  EXPECT_EQ(readable_text_color(kWhite), dark);
}

}  // namespace
}  // namespace tl

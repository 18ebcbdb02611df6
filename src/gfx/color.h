#pragma once
// Colours as the painter takes them, and the small pure helpers that convert,
// parse, print and blend them. None of them fails: bad input gives a defined
// colour or nullopt. Any thread.
//
// A Color is four 8-bit channels, premultiplied by alpha when it has any
// transparency: (L, L, L, L) draws a texture unchanged at opacity L/255 and
// (0, 0, 0, A) is black at alpha A. Opaque colours read the same either way,
// which is what settings and colour texts hold (0xRRGGBB, "#rrggbb").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  friend constexpr bool operator==(Color, Color) = default;

  // Dear ImGui's packed form (IM_COL32: red in the low byte).
  constexpr std::uint32_t packed() const {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
  }
  static constexpr Color from_packed(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  }
};

// The opaque colour of a colour number 0xRRGGBB (bits above 24 ignored).
constexpr Color rgb(std::uint32_t rrggbb) {
  return {std::uint8_t(rrggbb >> 16), std::uint8_t(rrggbb >> 8), std::uint8_t(rrggbb), 255};
}
// The colour number 0xRRGGBB of a colour; alpha is dropped.
constexpr std::uint32_t color_number(Color c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

// The window's ordinary text colour, the same in every theme.
inline constexpr Color kTextColor = rgb(0xEEF0FA);

struct Hsv {
  float h = 0;  // degrees, 0 up to but not including 360
  float s = 0;  // 0..1
  float v = 0;  // 0..1
};

// Opaque colour of hue (degrees, 360 wraps to 0), saturation and value.
Color hsv_to_color(float h, float s, float v);
// Hue, saturation and value of the colour's red, green and blue; hue 0 for greys.
Hsv color_to_hsv(Color c);

// Every leading '#' dropped, the rest read as an unsigned 32-bit hex number
// whose low 24 bits are 0xRRGGBB; opaque black when it does not read.
Color parse_hex_lenient(std::string_view text);
// Trimmed of Unicode white space, every leading '#' dropped, then exactly six
// ASCII hex digits; nullopt for anything else.
std::optional<Color> parse_hex_strict(std::string_view text);

// base·(1 − t) + top·t per channel, opaque; t is not clamped (extrapolates).
Color mix_rgb(Color top, float t, Color base);
// from + (to − from)·t per channel including alpha, t clamped to 0..1.
Color mix_rgba(Color from, Color to, float t);
// All four channels × factor (clamped to 0..1), rounded half up.
Color fade_color(Color c, float factor);
// Red, green and blue × factor (not clamped), truncated and saturated; alpha kept.
Color scale_rgb(Color c, float factor);

// "#rrggbb" in lower case; alpha is not printed.
std::string color_to_hex(Color c);
// White or #0B0918, whichever reads on the background.
Color readable_text_color(Color bg);

}  // namespace tl

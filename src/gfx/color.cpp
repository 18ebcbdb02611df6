/*
 * Converts colours between HSV, hex text and 8-bit channels, and mixes, fades and scales them. The
 * arithmetic is done in float, and shared helpers bring each result back to a byte by saturating
 * it. They differ in the last step: HSV and the mixes round, while scaling drops the fraction. Hex
 * text has two parsers, the strict one being a filter in front of the lenient one.
 */
#include "gfx/color.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tl {

namespace {

// A channel value already rounded or truncated as its helper wants, stored
// saturated to 0..255; NaN stores as 0.
std::uint8_t channel(float x) {
  // The negated test also catches NaN. Converting NaN or an out-of-range float to an integer is
  // undefined, so both guards must come before the cast.
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return std::uint8_t(x);
}

// Rounded half away from zero, then saturated.
std::uint8_t round_channel(float x) { return channel(std::round(x)); }

float clamp01(float t) {
  if (!(t > 0.0f)) return 0.0f;  // NaN clamps to 0 as well
  return std::min(t, 1.0f);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view drop_hashes(std::string_view s) {
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  return s;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of a white-space character's UTF-8 form at the start of s, 0 when
// s does not start with one.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return std::uint32_t(std::uint8_t(s[i])); };
  std::uint32_t c0 = b(0);
  if (c0 < 0x80) return is_unicode_space(c0) ? 1 : 0;
  // The bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, the no-break space, so the result is 2.
  if ((c0 & 0xE0) == 0xC0 && s.size() >= 2) {
    if ((b(1) & 0xC0) != 0x80) return 0;
    return is_unicode_space(((c0 & 0x1F) << 6) | (b(1) & 0x3F)) ? 2 : 0;
  }
  if ((c0 & 0xF0) == 0xE0 && s.size() >= 3) {
    if ((b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
    return is_unicode_space(((c0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F)) ? 3 : 0;
  }
  return 0;
}

// The same at the end: every white-space character is 1 to 3 bytes long.
std::size_t trailing_space(std::string_view s) {
  // The length must match exactly. For a tail of E3 80 80 the shorter pieces start with a
  // continuation byte and give 0, and the whole gives 3; a tail of space and "a" gives 1 at length
  // 2, so it stays.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (leading_space(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view trim_unicode_space(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

Color hsv_to_color(float h, float s, float v) {
  const float vs = v * s;
  // The arguments 5, 3 and 1 shift the hue for red, green and blue. With h 120 and s and v 1, red
  // has k 1 and t 1, giving 0; green has k 5 and t 0, giving 255; blue has k 3 and t 1, giving 0.
  auto f = [&](float n) {
    float k = std::fmod(n + h / 60.0f, 6.0f);
    float t = std::min(1.0f, std::max(0.0f, std::min(k, 4.0f - k)));
    return round_channel(255.0f * (v - vs * t));
  };
  return {f(5.0f), f(3.0f), f(1.0f), 255};
}

Hsv color_to_hsv(Color c) {
  float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float d = max - min;
  float h = 0.0f;
  // A grey has d 0, so the divisions are skipped and its hue stays 0.
  if (d > 0.0f) {
    if (max == r) h = std::fmod((g - b) / d, 6.0f);
    else if (max == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
    h *= 60.0f;
    // Red largest with blue above green gives a negative angle: (255, 0, 128) comes to about -30.1
    // and is stored as 329.9.
    if (h < 0.0f) h += 360.0f;
  }
  return {h, max > 0.0f ? d / max : 0.0f, max};
}

Color parse_hex_lenient(std::string_view text) {
  std::string_view rest = drop_hashes(text);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  const Color black{0, 0, 0, 255};
  if (rest.empty()) return black;
  std::uint64_t n = 0;
  for (char ch : rest) {
    int d = hex_digit(ch);
    if (d < 0) return black;
    n = n * 16 + std::uint64_t(d);
    // Checked after each digit, so n stays below 2^36 and long input cannot wrap; leading zeros
    // may make the text longer than eight digits.
    if (n > 0xFFFFFFFFu) return black;
  }
  return rgb(std::uint32_t(n));
}

std::optional<Color> parse_hex_strict(std::string_view text) {
  std::string_view rest = drop_hashes(trim_unicode_space(text));
  // These tests must come first: the lenient parser takes a plus sign and other lengths, and
  // returns black for bad text instead of an error.
  if (rest.size() != 6 || !std::all_of(rest.begin(), rest.end(), [](char ch) { return hex_digit(ch) >= 0; }))
    return std::nullopt;
  return parse_hex_lenient(rest);
}

Color mix_rgb(Color top, float t, Color base) {
  // The weight is not clamped here, unlike in mix_rgba: outside 0..1 the result runs past the two
  // colours until it saturates.
  auto f = [&](std::uint8_t tc, std::uint8_t bc) { return round_channel(float(bc) * (1.0f - t) + float(tc) * t); };
  return {f(top.r, base.r), f(top.g, base.g), f(top.b, base.b), 255};
}

Color mix_rgba(Color from, Color to, float t) {
  t = clamp01(t);
  auto f = [&](std::uint8_t a, std::uint8_t b) { return round_channel((float(b) - float(a)) * t + float(a)); };
  return {f(from.r, to.r), f(from.g, to.g), f(from.b, to.b), f(from.a, to.a)};
}

Color fade_color(Color c, float factor) {
  factor = clamp01(factor);
  // Alpha is scaled with the other channels, which keeps a premultiplied colour premultiplied.
  auto f = [&](std::uint8_t x) { return channel(std::trunc(float(x) * factor + 0.5f)); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

Color scale_rgb(Color c, float factor) {
  // A factor above 1 brightens until 255. The fraction is dropped: 255 at 0.5 gives 127, where
  // fade_color gives 128.
  auto f = [&](std::uint8_t x) { return channel(float(x) * factor); };
  return {f(c.r), f(c.g), f(c.b), c.a};
}

std::string color_to_hex(Color c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

Color readable_text_color(Color bg) {
  // Undoes the sRGB curve, because the luminance weights below apply to linear light.
  auto linear = [](std::uint8_t ch) {
    float x = ch / 255.0f;
    return x <= 0.03928f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
  };
  float l = (0.2126f * linear(bg.r) + 0.7152f * linear(bg.g)) + 0.0722f * linear(bg.b);
  // A mid grey of 128 has a luminance of about 0.216, so it still gets white text.
  return l < 0.32f ? Color{255, 255, 255, 255} : rgb(0x0B0918);
}

}  // namespace tl

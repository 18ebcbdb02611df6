/*
 * Expands six base colours into the 30 slot colours of a palette, and holds the tables and small
 * text helpers that go with that. derive_tones takes each group's base colour to HSV once, then
 * shade applies each remaining slot's ToneRule and packs the result back to 0xRRGGBB. base_tones
 * goes the other way by picking the base slots out. The two tables index each other by position,
 * so their order has to change together. The hex parsers and cut_to_chars work on text alone and
 * report bad input by an empty optional or by returning the text whole.
 */
#include "comunidade/palette.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/unicode.h"

namespace tl {

namespace {

// Identity rule for base slots; derive_tones copies those slots and never applies it.
constexpr ToneRule kBase{};

constexpr ToneRule rule(double shift, double sm, double sa, double vm, double va) { return {shift, sm, sa, vm, va}; }

}  // namespace

// The engine's slot order; the rules are the game's own shading of each tone
// relative to its group's base colour.
const std::array<PaletteSlot, kPaletteSlotCount> kPaletteSlots{{
    {"HairLt", 0, rule(0.8, 0.904, -0.014, 0.749, 0.296)},
    {"Hair", 0, kBase},
    {"HairDk", 0, rule(-3.5, 0.823, 0.112, 0.929, -0.129)},
    {"Body1VL", 1, rule(-1.4, 0.502, 0.024, 0.599, 0.466)},
    {"Body1Lt", 1, rule(-3.3, 0.714, 0.04, 0.836, 0.211)},
    {"Body1", 1, kBase},
    {"Body1Dk", 1, rule(5.5, 0.795, 0.129, 0.977, -0.143)},
    {"Body1VD", 1, rule(3.6, 0.741, 0.256, 0.828, -0.174)},
    {"Body1Acc", 1, rule(-0.7, 0.606, 0.22, 0.851, 0.1)},
    {"Body2VL", 2, rule(7.2, 0.643, -0.009, 0.548, 0.508)},
    {"Body2Lt", 2, rule(0.4, 0.824, 0.018, 0.801, 0.244)},
    {"Body2", 2, kBase},
    {"Body2Dk", 2, rule(0, 0.9, 0.091, 0.921, -0.105)},
    {"Body2VD", 2, rule(2.2, 0.735, 0.223, 0.803, -0.167)},
    {"Body2Acc", 2, rule(6.9, 0.677, 0.143, 0.757, 0.167)},
    {"SpecialVL", 3, rule(8.9, 0.432, 0.009, 0.328, 0.692)},
    {"SpecialLt", 3, rule(5.2, 0.703, 0.033, 0.654, 0.372)},
    {"Special", 3, kBase},
    {"SpecialDk", 3, rule(-1.4, 0.856, 0.136, 1.072, -0.222)},
    {"SpecialVD", 3, rule(-3, 0.721, 0.243, 0.945, -0.267)},
    {"SpecialAcc", 3, rule(11, 0.753, 0.08, 0.809, 0.152)},
    {"ClothVL", 4, rule(1.1, 0.563, -0.019, 0.411, 0.62)},
    {"ClothLt", 4, rule(2.2, 0.744, 0.015, 0.76, 0.274)},
    {"Cloth", 4, kBase},
    {"ClothDk", 4, rule(-0.9, 0.929, 0.081, 1.083, -0.21)},
    {"WeaponVL", 5, rule(10.2, 0.326, 0.021, 0.283, 0.748)},
    {"WeaponLt", 5, rule(4.5, 0.816, -0.035, 0.686, 0.357)},
    {"Weapon", 5, kBase},
    {"WeaponDk", 5, rule(-7, 0.702, 0.209, 0.906, -0.115)},
    {"WeaponAcc", 5, rule(-7.7, 0.612, 0.137, 0.707, 0.224)},
}};

// Ranges are contiguous and cover slots 0 to 29. The last number is an absolute slot index, not an
// offset: CORPO 2 spans 9 to 14 and its base is 11, "Body2".
const std::array<PaletteGroup, kPaletteGroupCount> kPaletteGroups{{
    {"CABELO", 0, 3, 1},
    {"CORPO 1", 3, 6, 5},
    {"CORPO 2", 9, 6, 11},
    {"ESPECIAL", 15, 6, 17},
    {"ROUPA", 21, 4, 23},
    {"ARMA", 25, 5, 27},
}};

namespace {

// One derived tone. The operations and their order are those the engine uses,
// so that the launcher's colours match the game's to the last bit.
std::uint32_t shade(double h, double s, double v, const ToneRule& r) {
  // fmod keeps the sign of its argument, so 360 is added before the second wrap: 1.4 shifted by
  // -3.5 gives -2.1, then 357.9.
  double h2 = std::fmod(std::fmod(h + r.hue_shift, 360.0) + 360.0, 360.0);
  double s2 = std::clamp(r.s_mult * s + r.s_add, 0.0, 1.0);
  double v2 = std::clamp(r.v_mult * v + r.v_add, 0.0, 1.0);
  double c = s2 * v2;
  // The inner floor term is h2 / 60 modulo 2, so x rises and falls between 0 and c: at 90 degrees
  // it is c * 0.5.
  double x = c * (1.0 - std::fabs(h2 / 60.0 - 2.0 * std::floor((h2 / 60.0) * 0.5) - 1.0));
  double m = v2 - c;
  double rgb[3];
  if (h2 < 60) rgb[0] = c, rgb[1] = x, rgb[2] = 0;
  else if (h2 < 120) rgb[0] = x, rgb[1] = c, rgb[2] = 0;
  else if (h2 < 180) rgb[0] = 0, rgb[1] = c, rgb[2] = x;
  else if (h2 < 240) rgb[0] = 0, rgb[1] = x, rgb[2] = c;
  else if (h2 < 300) rgb[0] = x, rgb[1] = 0, rgb[2] = c;
  else rgb[0] = c, rgb[1] = 0, rgb[2] = x;
  std::uint32_t out = 0;
  for (double ch : rgb) {
    double byte = std::clamp(std::round((ch + m) * 255.0), 0.0, 255.0);  // halves away from zero
    out = (out << 8) | static_cast<std::uint32_t>(byte);
  }
  return out;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

PaletteColours derive_tones(const BaseTones& bases) {
  PaletteColours out{};
  for (std::size_t gi = 0; gi < kPaletteGroupCount; ++gi) {
    const PaletteGroup& g = kPaletteGroups[gi];
    const std::uint32_t c = bases[gi];
    const double r = double((c >> 16) & 0xFF) / 255.0;
    const double gr = double((c >> 8) & 0xFF) / 255.0;
    const double b = double(c & 0xFF) / 255.0;
    const double v = std::max({r, gr, b});
    const double d = v - std::min({r, gr, b});
    double h = 0;
    // Greys skip this, which avoids dividing by zero. Their hue stays 0, so a rule with a positive
    // s_add tints them near red.
    if (d > 0) {
      if (v == r) h = 60.0 * std::fmod((gr - b) / d, 6.0);
      else if (v == gr) h = 60.0 * ((b - r) / d + 2.0);
      else h = 60.0 * ((r - gr) / d + 4.0);
      // Only the red branch can go negative: 0xFF0080 gives about -30.1, which becomes 329.9.
      h = std::fmod(h + 360.0, 360.0);
    }
    const double s = v > 0 ? d / v : 0.0;
    // The base slot bypasses the HSV round trip, so base_tones recovers exactly what was passed
    // in.
    for (std::size_t slot = g.first; slot < g.first + g.count; ++slot)
      out[slot] = slot == g.base ? c : shade(h, s, v, kPaletteSlots[slot].rule);
  }
  return out;
}

BaseTones base_tones(const PaletteColours& colours) {
  BaseTones out{};
  for (std::size_t gi = 0; gi < kPaletteGroupCount; ++gi) out[gi] = colours[kPaletteGroups[gi].base];
  return out;
}

std::string slot_label(std::size_t slot) {
  if (slot >= kPaletteSlotCount) fatal("slot_label: slot fora de 0-29");
  const PaletteGroup* group = &kPaletteGroups[0];
  for (const auto& g : kPaletteGroups)
    if (slot >= g.first && slot < g.first + g.count) {
      group = &g;
      break;
    }
  const std::string_view key = kPaletteSlots[slot].key;
  std::string_view shade_word = "BASE";
  // Suffixes are case-sensitive, and a key with none, such as "Body1", stays BASE.
  if (key.ends_with("VL")) shade_word = "MUITO CLARO";
  else if (key.ends_with("Lt")) shade_word = "CLARO";
  else if (key.ends_with("VD")) shade_word = "MUITO ESCURO";
  else if (key.ends_with("Dk")) shade_word = "ESCURO";
  else if (key.ends_with("Acc")) shade_word = "DETALHE";
  return std::string(group->label) + " \u00B7 " + std::string(shade_word);
}

std::optional<std::uint32_t> parse_hex6(std::string_view text) {
  // Checked before std::stoul, which would otherwise accept leading spaces, a sign or "0x", and
  // throw on text without digits.
  if (text.size() != 6 || !std::ranges::all_of(text, is_hex_digit)) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16));
}

std::optional<std::uint32_t> parse_hex_colour(std::string_view text) {
  text = unicode_trim(text);
  if (!text.starts_with('#')) return std::nullopt;
  return parse_hex6(text.substr(1));
}

// Cuts just before character n + 1, so no UTF-8 sequence is split: "ação" with n = 2 returns the
// three bytes of "aç". Combining marks count as characters of their own.
std::string cut_to_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

}  // namespace tl

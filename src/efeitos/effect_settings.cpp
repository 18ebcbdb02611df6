/*
 * Converts dash-effect settings between the record, JSON and screen colours, and resolves which
 * value applies to a move. Reading starts from the defaults and overwrites only what is usable,
 * with colours going through normalize_effect_color and numbers through json_number_to_int and
 * then clamp_percent. Writing leaves out default numbers and parts, which reading fills in again.
 * An empty move override means "use the global value", and the effective_target functions apply
 * that rule. Nothing here keeps mutable state.
 */
#include "efeitos/effect_settings.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/unicode.h"

namespace tl {

namespace {

using nlohmann::json;

// The rainbow's twelve hues, 30 degrees apart: HSV with saturation 0.8 and
// value 1, whose low channel comes out 50 (not 51) in the engine's arithmetic.
constexpr std::array<std::uint32_t, 12> kRainbow = {0xFF3232, 0xFF9932, 0xFFFF32, 0x99FF32, 0x32FF32, 0x32FF99,
                                                    0x32FFFF, 0x3299FF, 0x3232FF, 0x9932FF, 0xFF32FF, 0xFF3299};

// Not for All: 0 - 1 would wrap to a huge index. The callers handle All first.
std::size_t move_index(EffectTarget target) { return static_cast<std::size_t>(target) - 1; }

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The engine's clamp: the low 32 bits as a signed value, then the range.
std::uint32_t clamp_percent(std::int64_t number, std::uint32_t lo, std::uint32_t hi) {
  // Dropping the high bits comes before the range check, so large numbers wrap instead of stopping
  // at the top: 4294967446 (2^32 + 150) becomes 150, while 3000000000 turns negative and gives lo.
  auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number)));
  if (v <= static_cast<std::int32_t>(lo)) return lo;
  if (v >= static_cast<std::int32_t>(hi)) return hi;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> read_percent(const json& object, const char* key, std::uint32_t lo, std::uint32_t hi) {
  auto it = object.find(key);
  // A missing key is passed as null, so it and a non-number both come back as not present. The
  // caller then chooses between no override and 100.
  auto [present, number] = json_number_to_int(it == object.end() ? nullptr : &*it, 0);
  if (!present) return std::nullopt;
  return clamp_percent(number, lo, hi);
}

std::optional<std::string> read_scheme(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return normalize_effect_color(std::string_view(it->get_ref<const std::string&>()));
}

}  // namespace

EffectSettings default_effect_settings() { return EffectSettings{}; }

// Gives one spelling per scheme, so later code can compare texts directly: " #FF8800 " becomes
// "#ff8800", while "ff8800" and "#f80" are refused. No text at all gives nullopt, unlike an empty
// text.
std::optional<std::string> normalize_effect_color(const std::optional<std::string_view>& text) {
  if (!text) return std::nullopt;
  if (!is_valid_utf8(*text)) return std::nullopt;
  std::string s(unicode_trim(*text));
  // Only ASCII letters change; the bytes of longer UTF-8 characters stay as they are and fail the
  // checks below.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s.empty()) return std::string(kSchemeDefault);
  if (s == kSchemeDefault || s == kSchemeLegend || s == kSchemeRainbow) return s;
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < 7; ++i)
    if (!is_lower_hex(s[i])) return std::nullopt;
  return s;
}

std::pair<bool, std::int64_t> json_number_to_int(const json* value, std::int64_t fallback) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (value == nullptr || !value->is_number()) return {false, fallback};
  // Must come before the integer test, which is also true for unsigned values: a number above the
  // signed maximum would otherwise be read as signed and turn negative.
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    return {true, u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u)};
  }
  if (value->is_number_integer()) return {true, value->get<std::int64_t>()};
  double d = value->get<double>();
  // NaN compares false with both limits below, so it would reach the cast, which is undefined for
  // it. Infinities do not need this: they saturate.
  if (std::isnan(d)) return {true, 0};
  d = std::round(d);  // half away from zero
  // 2^63 is exact as a double; anything at or above it saturates.
  if (d >= 9223372036854775808.0) return {true, kMax};
  if (d < -9223372036854775808.0) return {true, kMin};
  return {true, static_cast<std::int64_t>(d)};
}

EffectSettings read_effect_settings(const json& value) {
  EffectSettings s = default_effect_settings();
  if (!value.is_object()) return s;
  if (auto all = read_scheme(value, "all")) s.all = *all;
  for (std::size_t i = 0; i < kEffectMoveKeys.size(); ++i) {
    auto it = value.find(kEffectMoveKeys[i]);
    if (it == value.end()) continue;
    // A move has two forms: a bare string sets only its colour, an object can set colour and
    // numbers. A value of any other type leaves the move without overrides.
    if (it->is_string()) {
      s.move_color[i] = normalize_effect_color(std::string_view(it->get_ref<const std::string&>()));
    } else if (it->is_object()) {
      s.move_color[i] = read_scheme(*it, "color");
      s.move_alpha[i] = read_percent(*it, "alpha", kEffectAlphaMin, kEffectAlphaMax);
      s.move_scale[i] = read_percent(*it, "scale", kEffectScaleMin, kEffectScaleMax);
      s.move_speed[i] = read_percent(*it, "speed", kEffectSpeedMin, kEffectSpeedMax);
    }
  }
  // Out-of-range numbers are clamped, not rejected: a scale of 300 gives 200 and an alpha of 50
  // gives 100. Only a missing or non-numeric value takes the fallback.
  s.alpha = read_percent(value, "alpha", kEffectAlphaMin, kEffectAlphaMax).value_or(100);
  s.scale = read_percent(value, "scale", kEffectScaleMin, kEffectScaleMax).value_or(100);
  s.speed = read_percent(value, "speed", kEffectSpeedMin, kEffectSpeedMax).value_or(100);
  if (auto parts = value.find("parts"); parts != value.end() && parts->is_object()) {
    // A part changes only on a real boolean; 0 or "false" leaves it on.
    auto flag = [&](const char* key, bool& out) {
      auto it = parts->find(key);
      if (it != parts->end() && it->is_boolean()) out = it->get<bool>();
    };
    flag("streak", s.streak);
    flag("puff", s.puff);
    flag("bits", s.bits);
  }
  return s;
}

json write_effect_settings(const EffectSettings& s) {
  json out = json::object();
  // Written even when it is "default", so the result is never an empty object.
  out["all"] = s.all;
  if (s.alpha != 100) out["alpha"] = s.alpha;
  if (s.scale != 100) out["scale"] = s.scale;
  if (s.speed != 100) out["speed"] = s.speed;
  for (std::size_t i = 0; i < kEffectMoveKeys.size(); ++i) {
    // Overrides are tested for presence, not against 100: with a global scale of 150, a dash scale
    // of 100 is a real difference and must be kept.
    if (s.move_alpha[i] || s.move_scale[i] || s.move_speed[i]) {
      json move = json::object();
      if (s.move_alpha[i]) move["alpha"] = *s.move_alpha[i];
      if (s.move_scale[i]) move["scale"] = *s.move_scale[i];
      if (s.move_speed[i]) move["speed"] = *s.move_speed[i];
      if (s.move_color[i]) move["color"] = *s.move_color[i];
      out[kEffectMoveKeys[i]] = std::move(move);
    } else if (s.move_color[i]) {
      out[kEffectMoveKeys[i]] = *s.move_color[i];
    }
  }
  // One part switched off writes all three flags.
  if (!s.streak || !s.puff || !s.bits) out["parts"] = {{"bits", s.bits}, {"puff", s.puff}, {"streak", s.streak}};
  return out;
}

bool effect_settings_are_advanced(const EffectSettings& s) {
  // The global colour and opacity are left out on purpose of the test: neither makes the settings
  // advanced.
  if (s.scale != 100 || s.speed != 100 || !s.streak || !s.puff || !s.bits) return true;
  for (std::size_t i = 0; i < 3; ++i)
    if (s.move_color[i] || s.move_alpha[i] || s.move_scale[i] || s.move_speed[i]) return true;
  return false;
}

// The reference points into the settings passed in, so they must outlive its use; a temporary
// would leave it dangling.
const std::string& effective_target_color(const EffectSettings& s, EffectTarget target) {
  if (target == EffectTarget::All) return s.all;
  const auto& own = s.move_color[move_index(target)];
  return own ? *own : s.all;
}

std::uint32_t effective_target_alpha(const EffectSettings& s, EffectTarget target) {
  // An override equal to the default still wins: a move alpha of 100 under a global 300 gives 100.
  return target == EffectTarget::All ? s.alpha : s.move_alpha[move_index(target)].value_or(s.alpha);
}

std::uint32_t effective_target_scale(const EffectSettings& s, EffectTarget target) {
  return target == EffectTarget::All ? s.scale : s.move_scale[move_index(target)].value_or(s.scale);
}

std::uint32_t effective_target_speed(const EffectSettings& s, EffectTarget target) {
  return target == EffectTarget::All ? s.speed : s.move_speed[move_index(target)].value_or(s.speed);
}

// The words are matched exactly, so the scheme should already be normalized; "Rainbow" would fall
// through to the hex parser and give nullopt.
std::optional<std::uint32_t> effect_color_to_rgb(std::string_view scheme, std::uint32_t tick) {
  if (scheme == kSchemeLegend) return kLegendMarkerRgb;
  if (scheme == kSchemeDefault) return std::nullopt;
  // Each hue lasts 8 ticks and the cycle 96: tick 20 gives index 2, 0xFFFF32, and tick 96 is back
  // at the first.
  if (scheme == kSchemeRainbow) return kRainbow[(tick / 8) % kRainbow.size()];
  auto rgb = parse_hex_color(scheme);
  // 0 never stands for a colour here: pure black goes out as its nearest neighbour.
  if (rgb && *rgb == 0) return 0x010101;
  return rgb;
}

std::optional<std::uint32_t> parse_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    int d = hex_value(text[i]);
    if (d < 0) return std::nullopt;
    // Each digit moves the earlier ones up four bits: "#1a2B3c" grows from 0x1 over 0x1A to
    // 0x1A2B3C. Six digits fill 24 bits, so nothing overflows.
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

std::string summarize_effect_settings(const EffectSettings& s) {
  std::vector<std::string> items;
  // Covers the global numbers and parts only; colours and move overrides are not mentioned. With
  // scale 120 and puff and bits off, the line reads "tamanho 120% · sem nuvens/farelos".
  if (s.alpha > 100) items.push_back(fmt::format("opacidade {}%", s.alpha));
  if (s.scale != 100) items.push_back(fmt::format("tamanho {}%", s.scale));
  if (s.speed != 100) items.push_back(fmt::format("velocidade {}%", s.speed));
  if (!s.streak || !s.puff || !s.bits) {
    // The part labels are plain ASCII, so lower-casing them is byte-wise.
    std::string off;
    const bool on[3] = {s.streak, s.puff, s.bits};
    for (std::size_t i = 0; i < 3; ++i) {
      if (on[i]) continue;
      if (!off.empty()) off += "/";
      // The shift is right only for A to Z; a label with a space, digit or accent would come out
      // garbled.
      for (const char* c = kEffectPartLabels[i]; *c; ++c) off += static_cast<char>(*c - 'A' + 'a');
    }
    items.push_back("sem " + off);
  }
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += " \u00b7 ";
    out += item;
  }
  return out;
}

}  // namespace tl

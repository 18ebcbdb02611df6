#pragma once
// The dash-effect settings that the engine draws with when a character
// dashes, jumps and lands: the record, its colour-scheme texts, their screen
// colours and the JSON form that the launcher, the server and the engine
// exchange. Plain data and pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace tl {

// What a colour or number applies to: every move, or one of the three.
enum class EffectTarget : std::uint8_t { All = 0, Dash = 1, Jump = 2, Landing = 3 };

inline constexpr std::array<const char*, 4> kEffectTargetLabels = {"TODOS", "DASH", "PULO", "ATERRISSAGEM"};
inline constexpr std::array<const char*, 4> kEffectTargetShortLabels = {"TODOS", "DASH", "PULO", "ATERR."};
// JSON keys of the moves, index EffectTarget - 1.
inline constexpr std::array<const char*, 3> kEffectMoveKeys = {"dash", "jump", "landing"};

// The scheme words; any other scheme is "#rrggbb".
inline constexpr const char* kSchemeDefault = "default";  // the game's own colour
inline constexpr const char* kSchemeLegend = "legend";    // the player's legend colour
inline constexpr const char* kSchemeRainbow = "rainbow";  // cycles through 12 hues
inline constexpr const char* kSchemeDefaultLabel = "PADRÃO DO JOGO";
inline constexpr const char* kSchemeLegendLabel = "COR DA MINHA LEGEND";
inline constexpr const char* kSchemeRainbowLabel = "ARCO-ÍRIS";
// The launcher's stand-in for "legend": it cannot know the legend.
inline constexpr std::uint32_t kLegendMarkerRgb = 0x4A7BD0;

// Labels of the effect's parts: streak, puff, bits.
inline constexpr std::array<const char*, 3> kEffectPartLabels = {"RASTRO", "NUVENS", "FARELOS"};

// Ranges in percent; 100 is the game's own value.
inline constexpr std::uint32_t kEffectAlphaMin = 100, kEffectAlphaMax = 400;
inline constexpr std::uint32_t kEffectScaleMin = 50, kEffectScaleMax = 200;
inline constexpr std::uint32_t kEffectSpeedMin = 50, kEffectSpeedMax = 200;

struct EffectSettings {
  std::string all = kSchemeDefault;                         // scheme of every move without an override
  std::array<std::optional<std::string>, 3> move_color;     // dash, jump, landing
  std::array<std::optional<std::uint32_t>, 3> move_alpha;   // 100..400
  std::array<std::optional<std::uint32_t>, 3> move_scale;   // 50..200
  std::array<std::optional<std::uint32_t>, 3> move_speed;   // 50..200
  std::uint32_t alpha = 100;                                // 100..400
  std::uint32_t scale = 100;                                // 50..200
  std::uint32_t speed = 100;                                // 50..200
  bool streak = true;
  bool puff = true;
  bool bits = true;

  bool operator==(const EffectSettings&) const = default;
};

// "default" everywhere, 100 %, every part on.
EffectSettings default_effect_settings();

// The canonical scheme text ("default", "legend", "rainbow" or "#rrggbb"),
// or nullopt when the text is no scheme. Blanks around and letter case do not
// matter; an empty text is "default"; a colour needs its "#".
std::optional<std::string> normalize_effect_color(const std::optional<std::string_view>& text);

// A JSON number as a signed 64-bit value: (false, fallback) for no number;
// floats rounded half away from zero and saturated; NaN gives 0.
std::pair<bool, std::int64_t> json_number_to_int(const nlohmann::json* value, std::int64_t fallback);

// Never fails: what cannot be used falls back to the default, field by field.
EffectSettings read_effect_settings(const nlohmann::json& value);
// The JSON form: sorted keys, only what differs from the default.
nlohmann::json write_effect_settings(const EffectSettings& settings);

// The editor opens in its advanced mode for these (a global opacity alone is simple).
bool effect_settings_are_advanced(const EffectSettings& settings);

// The value that applies to a target: the move's override, else the global one.
const std::string& effective_target_color(const EffectSettings& settings, EffectTarget target);
std::uint32_t effective_target_alpha(const EffectSettings& settings, EffectTarget target);
std::uint32_t effective_target_scale(const EffectSettings& settings, EffectTarget target);
std::uint32_t effective_target_speed(const EffectSettings& settings, EffectTarget target);

// The screen colour 0xRRGGBB of a scheme at an animation tick; nullopt for
// "default" and for text that is no colour. Pure black comes back 0x010101.
std::optional<std::uint32_t> effect_color_to_rgb(std::string_view scheme, std::uint32_t tick);

// "#" and exactly six hexadecimal digits of either case; nothing around them.
std::optional<std::uint32_t> parse_hex_color(std::string_view text);

// One line on the global values ("opacidade 150% · sem rastro"); empty for the defaults.
std::string summarize_effect_settings(const EffectSettings& settings);

}  // namespace tl

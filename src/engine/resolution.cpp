/*
 * Turns the engine_res settings into the size the engine starts with. The stored text becomes a
 * choice number from 0 to 4, and that number selects native, a preset or the custom size. A main
 * setting that is missing or not understood means native, while a bad custom size falls back to
 * 1440×1080.
 */
#include "engine/resolution.h"

#include <fmt/format.h>

#include "core/text.h"

namespace tl {

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_resolution(std::string_view text) {
  text = trim_blank(text);
  size_t at = std::string_view::npos, sep_len = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'x' || text[i] == 'X') {
      at = i, sep_len = 1;
      break;
    }
    // The sign takes two bytes in UTF-8, so the height starts two bytes on: "1280×960" gives at 4
    // and a height read from byte 6.
    if (text.substr(i, 2) == "\xC3\x97") {  // U+00D7
      at = i, sep_len = 2;
      break;
    }
  }
  if (at == std::string_view::npos) return std::nullopt;
  auto w = parse_plain_unsigned(trim_blank(text.substr(0, at)), UINT32_MAX);
  auto h = parse_plain_unsigned(trim_blank(text.substr(at + sep_len)), UINT32_MAX);
  if (!w || !h || *w < 320 || *w > 7680 || *h < 240 || *h > 4320) return std::nullopt;
  return std::pair{std::uint32_t(*w), std::uint32_t(*h)};
}

int engine_res_choice(const Settings& s) {
  auto v = get_setting(s, "engine_res");
  if (!v) return 0;
  if (*v == "custom") return 4;
  if (auto size = parse_resolution(*v)) {
    // A valid size that is no preset, such as 1920x1080, falls through to 0, native; only "custom"
    // leads to a free size.
    for (int i = 0; i < 3; ++i)
      if (*size == kResolutionPresets[i]) return i + 1;
  }
  return 0;
}

EngineResolution engine_res_custom_setting(const Settings& s) {
  // Stretch is read apart from the size, so it applies even when the custom text is missing or
  // bad.
  EngineResolution r{1440, 1080, get_setting_bool(s, "engine_res_stretch", true)};
  if (auto v = get_setting(s, "engine_res_custom")) {
    if (auto size = parse_resolution(*v)) r.width = size->first, r.height = size->second;
  }
  return r;
}

EngineResolution engine_resolution(const Settings& s) {
  int choice = engine_res_choice(s);
  if (choice == 0) return {0, 0, true};
  if (choice == 4) return engine_res_custom_setting(s);
  return {kResolutionPresets[choice - 1].first, kResolutionPresets[choice - 1].second, true};
}

std::string engine_res_label(const EngineResolution& r) {
  if (r.width == 0) return "nativa";
  return fmt::format("{}×{} {}", r.width, r.height, r.stretch ? "esticada" : "com proporção");
}

}  // namespace tl

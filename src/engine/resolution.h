#pragma once
// The engine's resolution choice: native, a preset or a typed size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings.h"

namespace tl {

struct EngineResolution {
  std::uint32_t width = 0;  // 0: native
  std::uint32_t height = 0;
  bool stretch = true;
  bool operator==(const EngineResolution&) const = default;
};

inline constexpr std::pair<std::uint32_t, std::uint32_t> kResolutionPresets[3] = {
    {1440, 1080}, {1280, 960}, {1024, 768}};

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_resolution(std::string_view text);
int engine_res_choice(const Settings& s);                    // 0 native, 1-3 presets, 4 custom
EngineResolution engine_res_custom_setting(const Settings& s);
EngineResolution engine_resolution(const Settings& s);       // what the engine starts with
std::string engine_res_label(const EngineResolution& r);     // "nativa", "1280×960 esticada"...

}  // namespace tl

#pragma once
// The launcher's colours: nine derived every frame from the one launcher
// colour the user picks, handed by reference to every page and widget.
// Pure functions; window thread.
#include <array>
#include <span>
#include <string_view>

#include "gfx/color.h"
#include "gfx/ease.h"

namespace tl {

struct Theme {
  Color accent;       // the launcher colour unchanged
  Color accent_live;  // the accent, sliding to a cool grey-blue in official mode
  Color on_accent;    // text on accent and gold fills (from the accent, not accent_live)
  Color bg;           // window background
  Color bg_deep;      // rail, toast and progress-track fills
  Color panel;
  Color panel_dark;   // dialog and card fills, rail hover
  Color line;         // borders, rules, separators
  Color muted;        // secondary text
  friend bool operator==(const Theme&, const Theme&) = default;
};

// Colours beside the theme, the same in every frame (the text colour,
// kTextColor, sits with the colour helpers: text drawing uses it too).
inline constexpr Color kGold = rgb(0xF5C45B);
inline constexpr Color kDanger = rgb(0xFF6B81);
inline constexpr Color kOnline = rgb(0x5FE3B0);
inline constexpr Color kLogoGold = rgb(0xF5D28A);
inline constexpr Color kOverlayDim{0, 0, 0, 150};  // premultiplied black at alpha 150

struct ThemePreset {
  std::string_view name;
  Color color;
};

// The named launcher colours, in the order the options page shows them.
inline constexpr std::array<ThemePreset, 6> kThemePresets{{
    {"Noite", rgb(0xA78BFA)},
    {"Aurora", rgb(0x4FE3D0)},
    {"Lua", rgb(0xFFD98A)},
    {"Rubi", rgb(0xFF6B8B)},
    {"Gelo", rgb(0x7CC7FF)},
    {"Floresta", rgb(0x7EE08A)},
}};
inline constexpr std::string_view kFreeColorName = "Personalizada";
inline constexpr std::string_view kDefaultThemeName = "Noite";
inline constexpr Color kDefaultThemeColor = rgb(0xA78BFA);

// The nine colours for a launcher colour; official_t (0..1) slides
// accent_live from the accent to the official grey-blue.
Theme build_theme(Color accent, float official_t);

// The official factor: 0.2 s from one end to the other.
struct OfficialFactor : EaseToward {
  OfficialFactor() : EaseToward(0.2) {}
};

// The launcher colour is saved once no pointer button is held, so a drag in
// a colour picker writes the file once, after release.
bool theme_save_due(bool theme_dirty, std::span<const bool> pointer_buttons_down);

}  // namespace tl

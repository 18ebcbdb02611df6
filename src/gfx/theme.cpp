/*
 * Turns one accent colour into a whole theme by mixing a fixed share of it with a base of each
 * derived colour's own, and decides when a changed colour is due to be saved. Nothing is kept
 * between calls, so equal inputs give equal themes.
 */
#include "gfx/theme.h"

#include <algorithm>

namespace tl {

namespace {

constexpr Color kOfficialAccent = rgb(0x9FB0C8);

// Each derived colour is a share of the accent over its own dark base.
struct Derived {
  float share;
  Color base;
};
constexpr Derived kBg{0.08f, rgb(0x080812)};
constexpr Derived kBgDeep{0.06f, rgb(0x06060E)};
constexpr Derived kPanel{0.16f, rgb(0x0D0D1C)};
constexpr Derived kPanelDark{0.10f, rgb(0x0A0A17)};
constexpr Derived kLine{0.26f, rgb(0x17172A)};
constexpr Derived kMuted{0.22f, rgb(0x9096AD)};

Color derive(Color accent, Derived d) { return mix_rgb(accent, d.share, d.base); }

}  // namespace

Theme build_theme(Color accent, float official_t) {
  return Theme{
      .accent = accent,
      .accent_live = mix_rgb(kOfficialAccent, official_t, accent),
      .on_accent = readable_text_color(accent),
      .bg = derive(accent, kBg),
      .bg_deep = derive(accent, kBgDeep),
      .panel = derive(accent, kPanel),
      .panel_dark = derive(accent, kPanelDark),
      .line = derive(accent, kLine),
      .muted = derive(accent, kMuted),
  };
}

bool theme_save_due(bool theme_dirty, std::span<const bool> pointer_buttons_down) {
  // none_of is true for an empty span, so a dirty theme is due at once when no buttons are passed.
  return theme_dirty && std::none_of(pointer_buttons_down.begin(), pointer_buttons_down.end(), [](bool b) { return b; });
}

}  // namespace tl

#include "gfx/theme.h"

#include "gfx/painter.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace tl {
namespace {

std::string hex(Color c) { return color_to_hex(c); }

// Expected values worked out by hand from the shares and bases (each channel
// round(base·(1 − share) + accent·share), half away from zero); the rows
// marked ".5" land exactly on a half and catch a wrong rounding mode.
TEST(Theme, DerivedColoursOfEveryPresetAndAFreeColour) {
  struct Case {
    const char* name;
    std::uint32_t accent;
    const char *bg, *bg_deep, *panel, *panel_dark, *line, *muted;
  };
  const Case cases[] = {
      {"Noite", 0xA78BFA, "#151225", "#100e1c", "#262140", "#1a172e", "#3c3560", "#9594be"},
      {"Aurora", 0x4FE3D0, "#0e1a21", "#0a131a", "#182f39", "#11202a" /* .5 */, "#264c55", "#82a7b5"},
      {"Lua", 0xFFD98A, "#1c191c", "#151315", "#342e2e", "#231f23" /* .5 twice */, "#534943", "#a8a5a5"},
      {"Rubi", 0xFF6B8B, "#1c101c", "#150c16" /* .5 */, "#341c2e", "#231423" /* .5 */, "#532d43", "#a88da6"},
      {"Gelo", 0x7CC7FF, "#111725", "#0d121c", "#1f2b40", "#151d2e", "#314561", "#8ca1bf"},
      {"Floresta", 0x7EE08A, "#11191c", "#0d1315", "#1f2f2e", "#161f23" /* .5 */, "#324b43", "#8ca6a5"},
      {"Personalizada", 0x336699, "#0b101d", "#090c16", "#131b30", "#0e1324", "#1e2c47", "#7c8ba9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Theme t = build_theme(rgb(c.accent), 0.0f);
    EXPECT_EQ(t.accent, rgb(c.accent));
    EXPECT_EQ(t.accent_live, rgb(c.accent));
    EXPECT_EQ(hex(t.bg), c.bg);
    EXPECT_EQ(hex(t.bg_deep), c.bg_deep);
    EXPECT_EQ(hex(t.panel), c.panel);
    EXPECT_EQ(hex(t.panel_dark), c.panel_dark);
    EXPECT_EQ(hex(t.line), c.line);
    EXPECT_EQ(hex(t.muted), c.muted);
    for (Color x : {t.bg, t.bg_deep, t.panel, t.panel_dark, t.line, t.muted}) EXPECT_EQ(x.a, 255);
  }
}

TEST(Theme, PresetsInOrderAllWithDarkTextOnTheAccent) {
  const std::array<std::pair<const char*, std::uint32_t>, 6> want{
      {{"Noite", 0xA78BFA}, {"Aurora", 0x4FE3D0}, {"Lua", 0xFFD98A}, {"Rubi", 0xFF6B8B}, {"Gelo", 0x7CC7FF},
       {"Floresta", 0x7EE08A}}};
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(kThemePresets[i].name, want[i].first);
    EXPECT_EQ(kThemePresets[i].color, rgb(want[i].second));
    // on_accent comes from the accent alone, so official mode leaves it.
    EXPECT_EQ(build_theme(kThemePresets[i].color, 0.0f).on_accent, rgb(0x0B0918));
    EXPECT_EQ(build_theme(kThemePresets[i].color, 1.0f).on_accent, rgb(0x0B0918));
  }
  EXPECT_EQ(build_theme(rgb(0x202020), 0.0f).on_accent, rgb(0xFFFFFF));
}

// Frames 10 ms apart from `from` to `to` with the flag; the last value.
float frames(Animations& a, bool official, double from, double to) {
  float t = 0;
  for (double now = from; now <= to + 1e-9; now += 0.01) t = official_factor(a, official, now);
  return t;
}

TEST(Theme, OfficialSlidesTheLiveAccentInAFifthOfASecond) {
  const Color accent = rgb(0xA78BFA), official = rgb(0x9FB0C8);
  Animations a;
  EXPECT_EQ(frames(a, false, 0.0, 1.0), 0.0f);  // off from the first frame
  EXPECT_NEAR(frames(a, true, 1.01, 1.1), 0.875f, 1e-3);  // half way: 1 − 0.5³
  EXPECT_EQ(frames(a, true, 1.11, 1.2), 1.0f);
  EXPECT_EQ(build_theme(accent, 1.0f).accent_live, official);
  EXPECT_EQ(build_theme(accent, 1.0f).accent, accent);
  EXPECT_EQ(build_theme(accent, 0.875f).accent_live, mix_rgb(official, 0.875f, accent));

  // Flipping back midway goes on from the value reached, and gets home sooner.
  Animations b;
  frames(b, true, 0.0, 1.0);
  const float mid = frames(b, false, 1.01, 1.1);
  EXPECT_NEAR(mid, 0.875f, 1e-3);
  EXPECT_NEAR(official_factor(b, true, 1.11), mid, 0.1f);  // no jump
  EXPECT_EQ(frames(b, true, 1.12, 1.21), 1.0f);

  Animations c;
  EXPECT_EQ(official_factor(c, true, 0.0), 1.0f);  // starting in official mode: grey-blue from the first frame
}

TEST(Theme, SaveWaitsUntilNoPointerButtonIsHeld) {
  struct Case {
    bool dirty;
    std::array<bool, 5> down;  // primary, secondary, middle, two extra
    bool save;
  };
  const Case cases[] = {
      {false, {}, false},
      {true, {}, true},
      {true, {true, false, false, false, false}, false},
      {true, {false, true, false, false, false}, false},
      {true, {false, false, true, false, false}, false},
      {true, {false, false, false, true, false}, false},
      {true, {false, false, false, false, true}, false},
      {false, {true, false, false, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dirty << c.down[0] << c.down[1] << c.down[2] << c.down[3] << c.down[4]);
    EXPECT_EQ(theme_save_due(c.dirty, c.down), c.save);
  }
}

}  // namespace
}  // namespace tl

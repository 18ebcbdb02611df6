/*
 * Covers the way from settings text to the engine's resolution: parse_resolution reads one size,
 * engine_res_choice and engine_resolution interpret the engine_res keys, and engine_res_label
 * words the result. A size of 0×0 stands for the native resolution.
 */
#include <gtest/gtest.h>

#include "engine/resolution.h"

namespace tl {
namespace {

using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

TEST(Resolution, ParsesSizes) {
  struct Case {
    const char* text;
    Size want;
  };
  // The edges: 7680x4320 passes and 7681 is one too wide, while 319x240 and 320x239 each fall one
  // short. The last number does not fit in 32 bits and is refused rather than wrapped.
  const Case cases[] = {
      {"1280x960", std::pair{1280u, 960u}}, {" 1280 X 960 ", std::pair{1280u, 960u}},
      {"1280×960", std::pair{1280u, 960u}}, {"+800x600", std::pair{800u, 600u}},
      {"7680x4320", std::pair{7680u, 4320u}}, {"7681x4320", {}}, {"319x240", {}}, {"320x239", {}},
      {"800x600x2", {}}, {"-800x600", {}}, {"800", {}}, {"x600", {}}, {"+x600", {}}, {"99999999999x600", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_resolution(c.text), c.want);
  }
}

TEST(Resolution, FromSettings) {
  struct Case {
    const char* conf;
    int choice;
    EngineResolution want;
  };
  // engine_res_stretch=0 affects the custom size but not the 1440x1080 preset. A custom size that
  // is absent or out of range falls back to 1440x1080; an unlisted size or "Custom" with a capital
  // gives choice 0, native.
  const Case cases[] = {
      {"", 0, {0, 0, true}},
      {"engine_res=1280 X 960\n", 2, {1280, 960, true}},
      {"engine_res=1440x1080\nengine_res_stretch=0\n", 1, {1440, 1080, true}},
      {"engine_res=1600x900\n", 0, {0, 0, true}},
      {"engine_res=Custom\n", 0, {0, 0, true}},
      {"engine_res=custom\n", 4, {1440, 1080, true}},
      {"engine_res=custom\nengine_res_custom=+800x600\nengine_res_stretch=0\n", 4, {800, 600, false}},
      {"engine_res=custom\nengine_res_custom=7681x4320\n", 4, {1440, 1080, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conf);
    Settings s = parse_settings_text(c.conf);
    EXPECT_EQ(engine_res_choice(s), c.choice);
    EXPECT_EQ(engine_resolution(s), c.want);
  }
}

TEST(Resolution, Labels) {
  EXPECT_EQ(engine_res_label({0, 0, false}), "nativa");
  EXPECT_EQ(engine_res_label({1280, 960, true}), "1280×960 esticada");
  EXPECT_EQ(engine_res_label({800, 600, false}), "800×600 com proporção");
}

}  // namespace
}  // namespace tl

/*
 * Fixes the rules for effect settings as pure functions, with no files or network involved.
 * Incoming JSON is read field by field: colours are normalised, numbers rounded and clamped, and
 * bad values replaced by defaults without spoiling their neighbours. Writing goes the other way
 * and keeps only what differs, so a settings object survives a round trip. The remaining tests
 * cover what is derived from the settings: the values in force for a move, the colour at a given
 * tick, the "advanced" flag and the one-line summary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "efeitos/effect_settings.h"

namespace tl {
namespace {

using nlohmann::json;

// Broken text gives a discarded value instead of an exception, the same kind of input that a
// caller reading a damaged file would pass on.
json parse(std::string_view text) { return json::parse(text, nullptr, false); }

// Starts from the defaults and applies one change, so an expected value names only the fields that
// a case is about.
EffectSettings with(auto change) {
  EffectSettings s = default_effect_settings();
  change(s);
  return s;
}

TEST(EffectSettings, Defaults) {
  EffectSettings d = default_effect_settings();
  EXPECT_EQ(d.all, "default");
  // An unset move value means "follow the global one". That is different from a move set to 100,
  // as the Advanced test shows.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(d.move_color[i]);
    EXPECT_FALSE(d.move_alpha[i]);
    EXPECT_FALSE(d.move_scale[i]);
    EXPECT_FALSE(d.move_speed[i]);
  }
  EXPECT_EQ(d.alpha, 100u);
  EXPECT_EQ(d.scale, 100u);
  EXPECT_EQ(d.speed, 100u);
  EXPECT_TRUE(d.streak && d.puff && d.bits);
  // "all" is written even at its default, so the smallest output is never an empty object.
  EXPECT_EQ(write_effect_settings(d).dump(), R"({"all":"default"})");
}

TEST(EffectSettings, NormalizeColor) {
  struct Case {
    std::optional<std::string_view> in;
    std::optional<std::string> want;
  };
  // Trimming comes first, which makes a text of blanks the same as an empty one: both give
  // "default". No text at all stays without a value. Blanks inside a colour are not removed, so
  // "#ab cdef" is refused.
  const Case cases[] = {
      {"default", "default"},
      {"legend", "legend"},
      {"  Rainbow \t", "rainbow"},
      {"\u00a0LEGEND\u3000", "legend"},  // Unicode blanks are trimmed too
      {"", "default"},
      {"   ", "default"},
      {"#ABCDEF", "#abcdef"},
      {"#00ff7F", "#00ff7f"},
      {" #123456\n", "#123456"},
      {"abcdef", std::nullopt},  // the "#" is required
      {"#abcde", std::nullopt},
      {"#abcdeff", std::nullopt},
      {"#abcdeg", std::nullopt},
      {"##abcdef", std::nullopt},
      {"#ab cdef", std::nullopt},
      {"blue", std::nullopt},
      {"default!", std::nullopt},
      {"\xff", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A missing input must not be dereferenced, so it gets a label of its own.
    SCOPED_TRACE(c.in ? std::string(*c.in) : "<none>");
    EXPECT_EQ(normalize_effect_color(c.in), c.want);
  }
}

// Checks the conversion that returns a pair: whether a number was there, and the number or the
// given fallback. Values outside the 64-bit signed range stop at its ends instead of wrapping.
TEST(EffectSettings, JsonNumberToInt) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* what;
    json value;
    bool present;
    std::int64_t want;
  };
  // NaN counts as a number and gives 0, not the fallback 42. The float 2^63 is one above the
  // signed maximum and converting it directly would be undefined, so it has to be caught before
  // the cast; -2^63 fits exactly. Numeric text and booleans are not numbers here.
  const Case cases[] = {
      {"integer", json(150), true, 150},
      {"negative", json(-7), true, -7},
      {"unsigned above the signed range", json(std::uint64_t{18446744073709551615u}), true, kMax},
      {"unsigned at the signed maximum", json(std::uint64_t{9223372036854775807u}), true, kMax},
      {"half rounds away from zero", json(250.5), true, 251},
      {"below half", json(250.4), true, 250},
      {"negative half", json(-2.5), true, -3},
      {"float above the range", json(1e30), true, kMax},
      {"float below the range", json(-1e30), true, kMin},
      {"2^63 as a float", json(9223372036854775808.0), true, kMax},
      {"-2^63 as a float", json(-9223372036854775808.0), true, kMin},
      {"NaN", json(std::nan("")), true, 0},
      {"text", json("150"), false, 42},
      {"bool", json(true), false, 42},
      {"null", json(nullptr), false, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [present, n] = json_number_to_int(&c.value, 42);
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(n, c.want);
  }
  // A null pointer, as for a key that is not in the object, is treated like a value of the wrong
  // type.
  auto [present, n] = json_number_to_int(nullptr, -1);
  EXPECT_FALSE(present);
  EXPECT_EQ(n, -1);
}

// A bad value costs only its own field, and a document that is not an object gives the defaults as
// a whole.
TEST(EffectSettings, ReadFallsBackFieldByField) {
  struct Case {
    const char* in;
    EffectSettings want;
  };
  // Global alpha lies between 100 and 400, scale and speed between 50 and 200, so an alpha of 50
  // ends as 100 and a speed of 999 as 200. Rounding goes before clamping: 250.5 becomes 251. A
  // move may be a bare colour or an object with its own fields, and a part is changed only by a
  // real boolean, not by 0 or "false".
  const Case cases[] = {
      {R"("rainbow")", {}},
      {R"([1, 2])", {}},
      {"null", {}},
      {R"({"all": "#GG0000"})", {}},
      {R"({"all": 7})", {}},
      {R"({"all": " Legend "})", with([](EffectSettings& s) { s.all = "legend"; })},
      {R"({"dash": "#FF0000"})", with([](EffectSettings& s) { s.move_color[0] = "#ff0000"; })},
      {R"({"jump": "nope"})", {}},
      {R"({"landing": 5})", {}},
      {R"({"alpha": 50})", {}},
      {R"({"alpha": 1000})", with([](EffectSettings& s) { s.alpha = 400; })},
      {R"({"alpha": 250.5})", with([](EffectSettings& s) { s.alpha = 251; })},
      {R"({"alpha": 250.4})", with([](EffectSettings& s) { s.alpha = 250; })},
      {R"({"alpha": "150"})", {}},
      {R"({"scale": 10})", with([](EffectSettings& s) { s.scale = 50; })},
      {R"({"speed": 999})", with([](EffectSettings& s) { s.speed = 200; })},
      {R"({"speed": -120})", with([](EffectSettings& s) { s.speed = 50; })},
      // The low 32 bits decide: 2^32 + 120 is 120, 2^31 is negative.
      {R"({"scale": 4294967416})", with([](EffectSettings& s) { s.scale = 120; })},
      {R"({"scale": 2147483648})", with([](EffectSettings& s) { s.scale = 50; })},
      {R"({"dash": {"alpha": 150}})", with([](EffectSettings& s) { s.move_alpha[0] = 150; })},
      {R"({"jump": {"color": "RAINBOW", "scale": 300, "speed": 10}})", with([](EffectSettings& s) {
         s.move_color[1] = "rainbow";
         // The limits for a move match the global ones: 300 comes down to 200, and the speed of 10
         // goes up to 50.
         s.move_scale[1] = 200;
         s.move_speed[1] = 50;
       })},
      {R"({"landing": {"color": 3, "alpha": "x"}})", {}},
      {R"({"parts": {"puff": false}})", with([](EffectSettings& s) { s.puff = false; })},
      {R"({"parts": {"puff": 0, "bits": "false"}})", {}},
      {R"({"parts": false})", {}},
      {R"({"parts": {"streak": false, "bits": false, "puff": true}})", with([](EffectSettings& s) {
         s.streak = false;
         s.bits = false;
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(read_effect_settings(parse(c.in)), c.want);
  }
}

TEST(EffectSettings, WriteBack) {
  // What comes in, and the JSON form it goes out as (compact, sorted keys).
  struct Case {
    const char* in;
    const char* out;
  };
  // A move with only a colour is shortened to a string, even if it came in as an object; with
  // another field set it stays an object. One part switched off brings out three flags, while
  // "puff": 0 is ignored on reading and so writes nothing. Global values of 100 equal the defaults
  // and are left out.
  const Case cases[] = {
      {R"({"dash": "#FF0000"})", R"({"all":"default","dash":"#ff0000"})"},
      {R"({"dash": {"alpha": 150}})", R"({"all":"default","dash":{"alpha":150}})"},
      {R"({"dash": {"color": "rainbow"}})", R"({"all":"default","dash":"rainbow"})"},
      {R"({"jump": {"color": "#ABCDEF", "speed": 60}})", R"({"all":"default","jump":{"color":"#abcdef","speed":60}})"},
      {R"({"parts": {"puff": false}})", R"({"all":"default","parts":{"bits":true,"puff":false,"streak":true}})"},
      {R"({"parts": {"puff": 0}})", R"({"all":"default"})"},
      {R"({"alpha": 100, "scale": 100, "speed": 100})", R"({"all":"default"})"},
      {R"({"all": "legend", "alpha": 125, "scale": 75, "speed": 150, "landing": {"scale": 50}})",
       R"({"all":"legend","alpha":125,"landing":{"scale":50},"scale":75,"speed":150})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Reading comes first, so the expected text already has lower-case colours and clamped
    // numbers.
    json out = write_effect_settings(read_effect_settings(parse(c.in)));
    EXPECT_EQ(out.dump(), c.out);
    // What was written reads back as the same settings.
    EXPECT_EQ(read_effect_settings(out), read_effect_settings(parse(c.in)));
  }
}

// A global colour or opacity alone is still simple; size, speed, parts and settings of a single
// move are not.
TEST(EffectSettings, Advanced) {
  struct Case {
    const char* what;
    EffectSettings s;
    bool advanced;
  };
  // The move cases use 100, the same as the global default. They still count, because what matters
  // is that an override exists and not whether it changes the result.
  const Case cases[] = {
      {"defaults", {}, false},
      {"global opacity alone", with([](EffectSettings& s) { s.alpha = 150; }), false},
      {"global colour alone", with([](EffectSettings& s) { s.all = "#123456"; }), false},
      {"size", with([](EffectSettings& s) { s.scale = 120; }), true},
      {"speed", with([](EffectSettings& s) { s.speed = 75; }), true},
      {"a part off", with([](EffectSettings& s) { s.bits = false; }), true},
      {"a move colour", with([](EffectSettings& s) { s.move_color[2] = "legend"; }), true},
      {"a move opacity", with([](EffectSettings& s) { s.move_alpha[1] = 100; }), true},
      {"a move size", with([](EffectSettings& s) { s.move_scale[0] = 100; }), true},
      {"a move speed", with([](EffectSettings& s) { s.move_speed[2] = 100; }), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(effect_settings_are_advanced(c.s), c.advanced);
  }
}

TEST(EffectSettings, EffectiveTargetValues) {
  // The overrides are spread over different moves, so a lookup with the wrong index or the wrong
  // field gives a different number.
  EffectSettings s = with([](EffectSettings& e) {
    e.all = "legend";
    e.alpha = 150;
    e.scale = 80;
    e.speed = 120;
    e.move_color[1] = "#00ff00";
    e.move_alpha[2] = 300;
    e.move_scale[0] = 200;
    e.move_speed[2] = 50;
  });
  struct Case {
    EffectTarget t;
    const char* color;
    std::uint32_t alpha, scale, speed;
  };
  // Each field falls back on its own. Landing has an alpha of 300 and a speed of 50, but takes its
  // size of 80 and its colour from the global values; All ignores the overrides.
  const Case cases[] = {
      {EffectTarget::All, "legend", 150, 80, 120},
      {EffectTarget::Dash, "legend", 150, 200, 120},
      {EffectTarget::Jump, "#00ff00", 150, 80, 120},
      {EffectTarget::Landing, "legend", 300, 80, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.t));
    EXPECT_EQ(effective_target_color(s, c.t), c.color);
    EXPECT_EQ(effective_target_alpha(s, c.t), c.alpha);
    EXPECT_EQ(effective_target_scale(s, c.t), c.scale);
    EXPECT_EQ(effective_target_speed(s, c.t), c.speed);
  }
}

TEST(EffectSettings, ColorToRgb) {
  struct Case {
    const char* scheme;
    std::uint32_t tick;
    std::optional<std::uint32_t> want;
  };
  // Black comes out as 0x010101 and not as 0, while parse_hex_color() keeps the plain 0. For
  // rainbow the hue index is tick / 8 modulo 12: tick 15 gives 1, and the largest tick,
  // 4294967295, gives 536870911 and then 7, which is 0x3299FF. The tick has no effect on a fixed
  // colour such as "#ff2a2a".
  const Case cases[] = {
      {"legend", 0, 0x4A7BD0},
      {"default", 0, std::nullopt},
      {"#000000", 0, 0x010101},
      {"#010101", 0, 0x010101},
      {"#ABcdEF", 0, 0xABCDEF},
      {"#ff2a2a", 5, 0xFF2A2A},
      {"#fff", 0, std::nullopt},
      {"nothing", 0, std::nullopt},
      {"rainbow", 0, 0xFF3232},
      {"rainbow", 7, 0xFF3232},
      {"rainbow", 8, 0xFF9932},
      {"rainbow", 15, 0xFF9932},
      {"rainbow", 96, 0xFF3232},  // twelve hues, eight ticks each
      {"rainbow", 4294967295u, 0x3299FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} at {}", c.scheme, c.tick));
    EXPECT_EQ(effect_color_to_rgb(c.scheme, c.tick), c.want);
  }
  // The twelve hues in order, 30 degrees apart.
  const std::uint32_t hues[12] = {0xFF3232, 0xFF9932, 0xFFFF32, 0x99FF32, 0x32FF32, 0x32FF99,
                                  0x32FFFF, 0x3299FF, 0x3232FF, 0x9932FF, 0xFF32FF, 0xFF3299};
  // The added 3 lands inside a step and not on its edge: for k = 2 the tick is 19, and 19 / 8 is
  // still 2.
  for (std::uint32_t k = 0; k < 12; ++k) EXPECT_EQ(effect_color_to_rgb("rainbow", 8 * k + 3), hues[k]) << k;
}

TEST(EffectSettings, ParseHexColor) {
  struct Case {
    const char* in;
    std::optional<std::uint32_t> want;
  };
  // Unlike normalize_effect_color(), this takes the text exactly as it is, so a blank before or
  // after it is refused. "#+12345" has the right length but a sign where a digit belongs, which a
  // general number parser might let through.
  const Case cases[] = {
      {"#000000", 0u},      {"#FFffFF", 0xFFFFFFu},   {"#4a7bd0", 0x4A7BD0u}, {"4a7bd0", std::nullopt},
      {"#4a7bd", std::nullopt}, {"#4a7bd0 ", std::nullopt}, {" #4a7bd0", std::nullopt}, {"#4a7bdx", std::nullopt},
      {"", std::nullopt},   {"#+12345", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parse_hex_color(c.in), c.want);
  }
}

TEST(EffectSettings, Summary) {
  struct Case {
    EffectSettings s;
    const char* want;
  };
  // Values at 100% are left out and the others are joined by a middle dot. The parts that are off
  // share one "sem" and are joined by slashes in the order streak, puff, bits. Unchanged settings
  // give an empty text.
  const Case cases[] = {
      {{}, ""},
      {with([](EffectSettings& s) {
         s.alpha = 150;
         s.speed = 80;
         s.streak = false;
         s.bits = false;
       }),
       "opacidade 150% \u00b7 velocidade 80% \u00b7 sem rastro/farelos"},
      {with([](EffectSettings& s) { s.scale = 120; }), "tamanho 120%"},
      {with([](EffectSettings& s) { s.puff = false; }), "sem nuvens"},
      {with([](EffectSettings& s) {
         s.streak = s.puff = s.bits = false;
         s.alpha = 400;
       }),
       "opacidade 400% \u00b7 sem rastro/nuvens/farelos"},
      // Per-move overrides and colours are not summarised.
      {with([](EffectSettings& s) {
         s.all = "rainbow";
         // The global alpha is still 100 here, so the 300 of a single move must not appear as an
         // opacity.
         s.move_alpha[0] = 300;
       }),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(summarize_effect_settings(c.s), c.want);
  }
}

}  // namespace
}  // namespace tl

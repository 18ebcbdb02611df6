/*
 * Checks how the command line selects a run mode and how numbers given as text are read. Each test
 * runs a table of inputs through one function. The two seconds readers replace unusable text with
 * a fixed default, 6 or 5.0, while parse_float returns an empty optional and leaves the choice to
 * its caller.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/numbers.h"
#include "run_modes.h"

namespace tl {
namespace {

TEST(RunModes, ChosenByExactArgumentCount) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    RunMode want;
  };
  // The first element is the program's place, so the dry sleep needs three elements in all and the
  // clip test four. An empty value still counts as an argument, and a wrong count or letter case
  // opens the window.
  const Case cases[] = {
      {{"t", "--dry-sleep", "3"}, RunMode::DrySleep},
      {{"t", "--dry-sleep", ""}, RunMode::DrySleep},
      {{"t", "--dry-sleep"}, RunMode::Window},
      {{"t", "--dry-sleep", "1", "2"}, RunMode::Window},
      {{"t", "--DRY-SLEEP", "1"}, RunMode::Window},
      {{"t", "--clip-audio-test", "dir", "2"}, RunMode::ClipAudioTest},
      {{"t", "--clip-audio-test", "dir"}, RunMode::Window},
      {{"t", "--clip-audio-test", "dir", "2", "x"}, RunMode::Window},
      {{"t"}, RunMode::Window},
      {{"t", "anything"}, RunMode::Window},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    EXPECT_EQ(choose_run_mode(c.args), c.want);
  }
}

TEST(RunModes, DrySleepSeconds) {
  struct Case {
    const char* text;
    std::uint64_t want;
  };
  // 18446744073709551615 is the largest 64-bit value; one more overflows and gives 6. Zero is a
  // valid answer, not a missing one.
  const Case cases[] = {{"", 6},   {"+3", 3},   {"3", 3},  {"-3", 6}, {"3s", 6},
                        {" 3", 6}, {"+", 6},    {"-", 6},  {"0", 0},  {"18446744073709551615", 18446744073709551615ull},
                        {"18446744073709551616", 6}, {"99999999999999999999", 6}, {"++3", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dry_sleep_seconds(c.text), c.want);
  }
}

TEST(RunModes, ClipAudioTestSeconds) {
  struct Case {
    const char* text;
    double want;
  };
  // Text can be a number and still be refused: negative, infinite, NaN and huge values give 5.0.
  const Case cases[] = {{"abc", 5.0}, {"0", 0.0},  {"2.5", 2.5},  {"1e1", 10.0}, {"+1", 1.0},
                        {"-1", 5.0},  {"inf", 5.0}, {"nan", 5.0}, {"", 5.0},     {"1e300", 5.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(clip_audio_test_seconds(c.text), c.want);
  }
}

TEST(Numbers, ParseFloat) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {{"3", 3.0},      {"-0.5", -0.5}, {"+2", 2.0},   {"1e3", 1000.0}, {".5", 0.5},
                        {"abc", {}},     {"", {}},       {"3 ", {}},    {" 3", {}},      {"+-3", {}},
                        {"0x10", {}},    {"1e", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_float(c.text), c.want);
  }
  // NaN is not equal even to itself, so it could not pass the table's EXPECT_EQ.
  EXPECT_TRUE(std::isinf(*parse_float("inf")));
  EXPECT_TRUE(std::isinf(*parse_float("-inf")));
  EXPECT_TRUE(std::isnan(*parse_float("nan")));
}

}  // namespace
}  // namespace tl

/*
 * Checks the server status shown to the player: reading the player count from JSON, deciding
 * whether a new reading is worth a repaint, and measuring over real connections. A measurement
 * joins two independent sources, the status document for the count and a TCP connection to the
 * game port for the latency. The last test runs whole passes, which store each reading in the
 * shared work state and call the repaint callback when the visible part has changed.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>

#include "net/status_monitor.h"
#include "net_fixture.h"

namespace tl {
namespace {

using test::NetTest;
using test::RawServer;

TEST(StatusMonitor, ReadsOnlyAPlainNonNegativeOnline) {
  struct Case {
    std::string_view body;
    std::optional<std::uint64_t> want;
  };
  // The value must be written as a whole number from 0 to 2^64 - 1. 12.0 and 1e3 are whole in
  // value but are floating-point numbers in JSON, so they give nothing, while -0 is accepted as 0.
  // The member must sit in a top-level object, so the same object inside an array is ignored.
  const std::array<Case, 12> cases{{
      {R"({"online": 0})", 0},
      {R"({"online": 1234, "other": "x"})", 1234},
      {R"({"online": 18446744073709551615})", UINT64_MAX},
      {R"({"online": -0})", 0},
      {R"({"online": 18446744073709551616})", std::nullopt},  // beyond 64 bits
      {R"({"online": 12.0})", std::nullopt},
      {R"({"online": 1e3})", std::nullopt},
      {R"({"online": -1})", std::nullopt},
      {R"({"online": "12"})", std::nullopt},
      {R"({"players": 12})", std::nullopt},
      {R"([{"online": 12}])", std::nullopt},
      {"<html>", std::nullopt},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read_players_online(c.body), c.want);
  }
}

TEST(StatusMonitor, RepaintsOnlyOnVisibleChanges) {
  // Builds a finished measurement, reachable when at least one of the two sources answered.
  auto reading = [](std::optional<std::uint64_t> players, std::optional<std::uint32_t> latency) {
    return ServerStatus{true, players, latency, players || latency};
  };
  struct Case {
    const char* name;
    ServerStatus before;
    ServerStatus now;
    bool repaint;
  };
  // The size of a latency change does not decide: 7 ms from 31 to 38 goes unseen, while 3 ms from
  // 38 to 41 crosses a step of the display. The first row repaints although nothing answered,
  // because going from unmeasured to measured is itself visible; the last row, with both sides
  // measured, does not.
  const std::array<Case, 9> cases{{
      {"first pass, nothing answered", ServerStatus{}, reading({}, {}), true},
      {"unchanged", reading(5, 31), reading(5, 31), false},
      {"31 ms then 38 ms", reading(5, 31), reading(5, 38), false},
      {"38 ms then 41 ms", reading(5, 38), reading(5, 41), true},
      {"latency lost, still reachable", reading(5, 38), reading(5, {}), true},
      {"count changed", reading(5, 38), reading(6, 38), true},
      {"count lost", reading(5, {}), reading({}, 30), true},
      {"reachability lost", reading({}, 30), reading({}, {}), true},
      {"both absent again", reading({}, {}), reading({}, {}), false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_needs_repaint(c.before, c.now), c.repaint);
  }
}

class StatusPass : public NetTest {
protected:
  StatusPass() { set_transport_choice_for_tests(TransportChoice::Https); }
  // Only the game port varies, so a test can make the latency fail while the status document is
  // still served, or the other way round.
  Settings settings(std::uint16_t game_port) {
    Settings s;
    set_setting(s, "status_url", https.url("/status.json"));
    set_setting(s, "server_host", "127.0.0.1");
    set_setting(s, "server_port", std::to_string(game_port));
    return s;
  }
};

TEST_F(StatusPass, MeasuresCountLatencyAndReachability) {
  RawServer game(RawServer::Mode::Silent);  // accepts TCP, says nothing
  const std::uint16_t closed = test::closed_port();
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool game_open;
    std::optional<std::uint64_t> players;
    bool reachable;
  };
  // One source is enough for reachable: a count of 0 with the game port closed still qualifies,
  // and so does an open port with an unusable count. In the 500 row the body would parse, but the
  // status discards it.
  const std::array<Case, 5> cases{{
      {"count 0, game port closed", 200, R"({"online":0})", false, 0, true},
      {"fraction, game port open", 200, R"({"online":12.0})", true, std::nullopt, true},
      {"negative, game port closed", 200, R"({"online":-3})", false, std::nullopt, false},
      {"server error, game port open", 500, R"({"online":7})", true, std::nullopt, true},
      {"all good", 200, R"({"online":42})", true, 42, true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    https.reply("/status.json", c.status, c.body);
    ServerStatus r = measure_server_status(settings(c.game_open ? game.port() : closed));
    EXPECT_EQ(r.players_online, c.players);
    // The latency depends on the game port alone, whatever the status document said.
    EXPECT_EQ(r.latency_ms.has_value(), c.game_open);
    if (r.latency_ms) {
      EXPECT_LT(*r.latency_ms, 4000u);
    }
    EXPECT_EQ(r.reachable, c.reachable);
  }
}

TEST_F(StatusPass, NothingAnswers) {
  Settings s = settings(test::closed_port());
  // Replaces the working address from settings(), so that neither source can answer.
  set_setting(s, "status_url", fmt::format("http://127.0.0.1:{}/status.json", test::closed_port()));
  ServerStatus r = measure_server_status(s);
  EXPECT_FALSE(r.players_online);
  EXPECT_FALSE(r.reachable);
  // Set even when everything failed, which tells a failed attempt from one that has not happened
  // yet.
  EXPECT_TRUE(r.measured);
  EXPECT_FALSE(r.latency_ms);
  // An empty host yields no latency.
  EXPECT_FALSE(measure_latency_ms("", 80));
}

// Passes store the latest values whole and wake the window only on a change.
TEST_F(StatusPass, StoresEveryPassAndRepaintsOnChange) {
  auto state = make_work_state();
  int repaints = 0;
  // Counts the wake-ups and ignores the delay it is passed.
  Repaint repaint([&](std::chrono::milliseconds) { ++repaints; });
  // No latency, so the time a connection takes cannot decide.
  Settings s = settings(test::closed_port());

  https.reply("/status.json", 200, R"({"online":3})");
  server_status_pass(s, *state, repaint);
  EXPECT_EQ(repaints, 1);  // the first pass
  // Copied out within one statement, so whatever lock_work_state returns is released before the
  // next pass writes to the state.
  ServerStatus first = lock_work_state(state)->server_status;
  EXPECT_TRUE(first.measured);
  EXPECT_EQ(first.players_online, 3u);
  EXPECT_FALSE(first.latency_ms);
  EXPECT_TRUE(first.reachable);

  server_status_pass(s, *state, repaint);
  // The same answer again must not wake the window.
  EXPECT_EQ(repaints, 1);
  https.reply("/status.json", 200, R"({"online":4})");
  server_status_pass(s, *state, repaint);
  EXPECT_EQ(repaints, 2);
  // The new count has to be in the state as well: a repaint without it would draw the old value.
  EXPECT_EQ(lock_work_state(state)->server_status.players_online, 4u);
}

}  // namespace
}  // namespace tl

// Closing the window around a play, and on_exit stopping a running build.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame/closing.h"
#include "support/fake_builder.h"

namespace tl {
namespace {

using LP = LaunchProgress;

// Wrapped in an optional because CloseInput takes one, where nullopt stands for no launch record.
// The texts and the number are filler that stays the same in every row; only the stage and the
// official flag vary.
std::optional<LaunchProgress> at(LP::Stage stage, bool official = false) {
  return LaunchProgress{{"a", "b", "c"}, std::move(stage), 0, official};
}

// What the frame sends, as one comparable row.
struct Sent {
  // All flags start false, so an expected row names just the actions it wants and thereby also
  // claims that the others are not sent.
  bool cancel_close = false, exit_after = false, hide = false, close = false, minimise = false, restore = false,
       mark_seen = false, clear_seen = false, show_again = false;
  // Compares every flag, so an extra action fails a row as much as a missing one.
  bool operator==(const Sent&) const = default;
};
// The values are matched by position and are all bools: the order here must follow the declaration
// order in Sent, since the compiler would accept two swapped flags without a word.
Sent sent(const CloseActions& a) {
  return {a.cancel_close, a.set_exit_after_game, a.hide,           a.close,       a.minimise,
          a.restore_and_focus, a.mark_game_seen, a.clear_game_seen, a.show_again};
}
// Found by GoogleTest through the namespace of Sent; a failed row then prints named flags instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "cancel " << s.cancel_close << " exit_after " << s.exit_after << " hide " << s.hide << " close "
            << s.close << " minimise " << s.minimise << " restore " << s.restore << " mark " << s.mark_seen
            << " clear " << s.clear_seen << " show_again " << s.show_again;
}

TEST(CloseActions, CloseRequestsAndTheCloseModes) {
  // For a close request this means the window closes by itself: the close is simply not cancelled,
  // and no separate close action is sent.
  const Sent none{};
  // The answer to a close request while a play that is not official waits for the game or runs it:
  // the window goes away but the process stays until the game is over.
  const Sent stay_hidden{.cancel_close = true, .exit_after = true, .hide = true};
  struct Case {
    const char* name;
    CloseInput in;
    Sent want;
  };
  // game_seen carries state from frame to frame. The first running frame sends mark_seen with the
  // close mode's action, later running frames send nothing, and clear_seen follows once the launch
  // has ended, failed or vanished. Rows without close_mode use CloseInput's default, which acts as
  // mode 0.
  const Case cases[] = {
      // A close request.
      {"no launch: the window closes", {.close_requested = true}, none},
      {"still being prepared: closes", {.close_requested = true, .launch = at(LP::Working{})}, none},
      {"waiting for the game: hides and ends after it",
       {.close_requested = true, .launch = at(LP::WaitingForGame{}), .game_seen = false, .close_mode = CloseMode::stay_open},
       stay_hidden},
      {"the game runs (seen before): hides",
       {.close_requested = true, .launch = at(LP::GameRunning{}), .game_seen = true, .close_mode = CloseMode::stay_open}, stay_hidden},
      {"an official play: closes at once",
       {.close_requested = true, .launch = at(LP::WaitingForGame{}, true), .close_mode = CloseMode::stay_open}, none},
      {"a finished launch: closes", {.close_requested = true, .launch = at(LP::Ended{"fim"})}, none},
      {"a failed launch: closes", {.close_requested = true, .launch = at(LP::Failed{"x", true})}, none},
      {"no request, waiting: nothing", {.launch = at(LP::WaitingForGame{})}, none},

      // The game first seen running.
      {"mode 0 minimises", {.launch = at(LP::GameRunning{}), .close_mode = CloseMode::minimise},
       Sent{.minimise = true, .mark_seen = true}},
      {"mode 1 hides a non-official play", {.launch = at(LP::GameRunning{}), .close_mode = CloseMode::close},
       Sent{.exit_after = true, .hide = true, .mark_seen = true}},
      {"mode 1 closes an official play", {.launch = at(LP::GameRunning{}, true), .close_mode = CloseMode::close},
       Sent{.close = true, .mark_seen = true}},
      {"mode 2 leaves the window", {.launch = at(LP::GameRunning{}), .close_mode = CloseMode::stay_open}, Sent{.mark_seen = true}},
      {"seen already: once per launch", {.launch = at(LP::GameRunning{}), .game_seen = true, .close_mode = CloseMode::minimise},
       none},
      {"a close request in the first running frame with mode 1",
       {.close_requested = true, .launch = at(LP::GameRunning{}), .close_mode = CloseMode::close},
       Sent{.cancel_close = true, .exit_after = true, .hide = true, .mark_seen = true}},

      // The launch over.
      {"mode 0: ended brings the window back", {.launch = at(LP::Ended{"fim"}), .game_seen = true, .close_mode = CloseMode::minimise},
       Sent{.restore = true, .clear_seen = true}},
      {"mode 0: failed brings it back", {.launch = at(LP::Failed{"x", false}), .game_seen = true},
       Sent{.restore = true, .clear_seen = true}},
      {"mode 0: record cleared brings it back", {.launch = std::nullopt, .game_seen = true},
       Sent{.restore = true, .clear_seen = true}},
      {"mode 2: over, nothing sent", {.launch = std::nullopt, .game_seen = true, .close_mode = CloseMode::stay_open},
       Sent{.clear_seen = true}},
      {"back to waiting keeps the mark", {.launch = at(LP::WaitingForGame{}), .game_seen = true}, none},
      {"back to working keeps the mark", {.launch = at(LP::Working{}), .game_seen = true}, none},

      // A failure in a hidden window is shown.
      {"hidden, then failed", {.launch = at(LP::Failed{"x", true}), .close_mode = CloseMode::stay_open, .hidden_for_game = true},
       Sent{.show_again = true}},
      {"hidden and seen, then failed, mode 1",
       {.launch = at(LP::Failed{"x", true}), .game_seen = true, .close_mode = CloseMode::close, .hidden_for_game = true},
       Sent{.clear_seen = true, .show_again = true}},
      {"hidden, then ended: the play job ends the process",
       {.launch = at(LP::Ended{"fim"}), .close_mode = CloseMode::stay_open, .hidden_for_game = true}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sent(close_actions(c.in)), c.want);
  }
}

// A clock whose sleeps stand for the build job: after `stops_after` of
// polling the job has noticed the cancel and cleared builder_running.
class BuildJobClock final : public Clock {
public:
  // Without stops_after the job never reacts, which is how a build that ignores the cancel is
  // played.
  BuildJobClock(WorkStateRef work, std::optional<Duration> stops_after) : work_(std::move(work)), stops_(stops_after) {}
  TimePoint now() override { return clock_.now(); }
  // Time advances before the check, so a job due at 300 ms has already stopped when the sleep that
  // reaches 300 ms returns. The other order would show it one poll later and raise the total
  // slept.
  void sleep(Duration d) override {
    clock_.sleep(d);
    // The temporary from lock_work_state lasts for this statement only, so it is gone before the
    // poller looks at the flag again. Later sleeps just write 0 once more.
    if (stops_ && clock_.slept() >= *stops_) lock_work_state(work_)->builder_running = 0;
  }
  Duration slept() const { return clock_.slept(); }

private:
  FakeClock clock_;
  WorkStateRef work_;
  std::optional<Duration> stops_;
};

// on_exit through the builder's stop, with an injected clock.
TEST(OnExit, StopsARunningBuildWithinItsTimeLimit) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    bool running;
    std::optional<Clock::Duration> stops_after;
    Clock::Duration slept;
  };
  // The totals are exact, so the polling steps have to land on them: steps of 200 ms would give
  // 400 for the second row. 9900 ms is still 9 whole seconds and inside the limit; 10 s is the
  // first total past it.
  const Case cases[] = {
      {"no build: returns at once, no cancel", false, std::nullopt, 0ms},
      {"a build that ends 300 ms after the cancel", true, 300ms, 300ms},
      {"a build that ends just inside the limit", true, 9900ms, 9900ms},
      {"a build that ignores the cancel: gives up after 9 whole seconds", true, std::nullopt, 10s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeBuilder f;
    App app;
    app.work = f.work();
    lock_work_state(app.work)->builder_running = c.running ? 1 : 0;
    // The clock gets the same work state that on_exit polls; with a separate one its cleared flag
    // would go unnoticed and each running build would use up the whole limit.
    BuildJobClock clock(app.work, c.stops_after);
    on_exit(app, clock);
    EXPECT_EQ(clock.slept(), c.slept);
    // One inner list per builder call, so a running build must get a single cancel however long
    // the wait lasts, and an idle builder must not be called.
    EXPECT_EQ(f.calls(), c.running ? std::vector<std::vector<std::string>>{{"cancel"}}
                                   : std::vector<std::vector<std::string>>{});
  }
}

}  // namespace
}  // namespace tl

// The frame's decisions: the WorkState exchange and its mailboxes, the
// update-card demonstration, the play-hours refresh rules.
#include <gtest/gtest.h>

#include "app/pages/hours_refresh.h"
#include "app/frame/snapshot.h"

namespace tl {
namespace {

// Builds a case's install in one line. The second member stays nullopt, so the cases differ only
// in folder and the two flags.
GameInstall install(const char* folder, bool ubisoft, bool chosen = false) {
  return GameInstall{folder, std::nullopt, ubisoft, chosen};
}

TEST(Exchange, MailboxesAreTakenOnceAndKeepTheLastWrite) {
  WorkState w;
  w.notice = "primeiro";
  w.notice = "segundo";  // a second job's notice before the frame replaces the first
  w.renderer_used = true;
  // The exchange empties mailboxes in w itself and hands their contents back in x, so the checks
  // below look at both sides.
  FrameExchange x = exchange_work_state(w, true);
  EXPECT_EQ(x.notice, "segundo");
  EXPECT_EQ(x.renderer_used, true);
  EXPECT_FALSE(w.notice);
  EXPECT_FALSE(w.renderer_used);

  // The next frame finds them empty: a notice shows once, renderer_used is saved once.
  FrameExchange next = exchange_work_state(w, true);
  EXPECT_FALSE(next.notice);
  EXPECT_FALSE(next.renderer_used);
  EXPECT_STREQ(renderer_setting(true), "dx11");
  EXPECT_STREQ(renderer_setting(false), "vulkan");

  // The one-shot dialogs are copied, not taken: their buttons take them.
  w.modal_message = ModalMessage{"t", "x"};
  w.classic_launch = ClassicLaunchQuestion{install("/g", false), "ab"};
  FrameExchange d = exchange_work_state(w, true);
  EXPECT_EQ(d.snapshot.modal_message, w.modal_message);
  EXPECT_EQ(d.snapshot.classic_launch, w.classic_launch);
  // The two comparisons above would also hold if both sides had been emptied, so this checks that
  // w still has its dialogs after the exchange.
  EXPECT_TRUE(w.modal_message && w.classic_launch);
}

TEST(Exchange, CopiesTheShownFieldsAndSharesTheLists) {
  WorkState w;
  w.builder_disk_usage = 42;
  w.server_status.measured = true;
  w.server_status.players_online = 7;
  w.build_progress.state = BuildProgress::Paused{35};
  w.launch = LaunchProgress{{"a", "b", "c"}, LaunchProgress::GameRunning{}, 2, true};
  w.offered_version = "1.0.19";
  w.update_status = UpdateStatus{UpdateStatus::UpToDate{}};
  // One default Release is enough, since the check below compares pointers and not contents.
  w.changelog_list = std::make_shared<const std::vector<Release>>(1);
  w.startup_phase = 3;
  w.installs_known = true;
  w.maintenance_busy = true;
  w.startup_done = true;
  WorkSnapshot s = exchange_work_state(w, true).snapshot;
  EXPECT_EQ(s.builder_disk_usage, 42u);
  EXPECT_EQ(s.server_status, w.server_status);
  EXPECT_EQ(s.build_progress, w.build_progress);
  EXPECT_EQ(s.launch, w.launch);
  EXPECT_EQ(s.offered_version, "1.0.19");
  EXPECT_EQ(s.update_status, w.update_status);
  EXPECT_EQ(s.changelog.get(), w.changelog_list.get());  // the same list, not a copy
  EXPECT_EQ(s.upcoming.get(), w.upcoming_list.get());
  EXPECT_EQ(s.startup_phase, 3u);
  EXPECT_TRUE(s.installs_known && s.maintenance_busy && s.startup_done);
}

// The second argument of the exchange says whether Steam is wanted. A chosen folder goes before a
// found one of the wanted kind, and an install of the other kind sets its has flag but is not
// selected. With Steam wanted, "/s" found and "/c" chosen as Steam, "/c" is selected; with "/c"
// chosen as Ubisoft, has_ubisoft_install is true and nothing is selected.
TEST(Exchange, DerivedInstallFlagsAndReadiness) {
  struct Case {
    const char* name;
    std::optional<GameInstall> steam, ubisoft, chosen;
    bool want_steam;
    const char* selected;  // folder, or null for none
    bool has_steam, has_ubisoft;
  };
  const Case cases[] = {
      {"nothing found", {}, {}, {}, true, nullptr, false, false},
      {"Steam", install("/s", false), {}, {}, true, "/s", true, false},
      {"Ubisoft, Steam wanted", {}, install("/u", true), {}, true, nullptr, false, true},
      {"Ubisoft wanted", {}, install("/u", true), {}, false, "/u", false, true},
      {"a chosen Steam folder wins", install("/s", false), {}, install("/c", false, true), true, "/c", true, false},
      {"a chosen Ubisoft folder counts as Ubisoft", {}, {}, install("/c", true, true), true, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so no install carries over from the row before.
    WorkState w;
    w.steam_install = c.steam;
    w.ubisoft_install = c.ubisoft;
    w.chosen_install = c.chosen;
    WorkSnapshot s = exchange_work_state(w, c.want_steam).snapshot;
    if (c.selected) {
      // Stops before the next line would read through an empty selected_install. A failure here
      // leaves the whole test, so later rows do not run.
      ASSERT_TRUE(s.selected_install);
      EXPECT_EQ(s.selected_install->folder, c.selected);
    } else {
      EXPECT_FALSE(s.selected_install);
    }
    EXPECT_EQ(s.has_steam_install, c.has_steam);
    EXPECT_EQ(s.has_ubisoft_install, c.has_ubisoft);
  }

  struct Ready {
    const char* name;
    GameFileState file;
    bool ready;
  };
  // Each inspection sets a single field, so a row shows what that field alone does:
  // patched_variant or original_from_pack makes the file ready, known_original does not.
  SwfInspection patched, from_pack, plain;
  patched.patched_variant = "snap";
  from_pack.original_from_pack = true;
  plain.known_original = true;  // known, but no pack for it
  const Ready readiness[] = {
      {"not inspected", GameFileNotInspected{}, false},
      {"an error", std::string("sem acesso"), false},
      {"the launcher's patched file", patched, true},
      {"an original a pack knows", from_pack, true},
      {"an original no pack knows", plain, false},
  };
  for (const Ready& r : readiness) {
    SCOPED_TRACE(r.name);
    WorkState w;
    w.game_file = r.file;
    EXPECT_EQ(exchange_work_state(w, true).snapshot.game_file_ready, r.ready);
  }
}

// Only an unset word leaves the snapshot alone. "ready" and "restart" match exactly, case
// included, and any other word tried here, even an empty one, gives the download at 45 of 100 MiB
// (47185920 of 104857600).
TEST(UpdateDemo, ShowsTheCardInTheNamedState) {
  using S = UpdateStatus::State;
  struct Case {
    std::optional<std::string_view> word;
    std::optional<S> state;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"ready", S(UpdateStatus::Installed{"1.0.18"})},
      {"restart", S(UpdateStatus::Restarting{"1.0.18"})},
      {"", S(UpdateStatus::Downloading{"o launcher 1.0.18", 47185920, 104857600})},
      {"Ready", S(UpdateStatus::Downloading{"o launcher 1.0.18", 47185920, 104857600})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word ? std::string(*c.word) : "unset");
    WorkSnapshot s;
    // A version no demonstration writes, so the unset row can tell an untouched snapshot from an
    // overwritten one.
    s.offered_version = "9.9.9";
    apply_update_demo(s, c.word, "1.0.18");
    if (!c.state) {
      EXPECT_EQ(s.offered_version, "9.9.9");
      EXPECT_FALSE(s.update_status);
      // An unset row has no state to compare, and the last check below dereferences c.state.
      continue;
    }
    EXPECT_EQ(s.offered_version, "1.0.18");
    ASSERT_TRUE(s.update_status);
    EXPECT_EQ(s.update_status->state, *c.state);
  }
}

// A request needs an edge, either the hours page being entered or a launch going from active to
// not in progress, and more than 2 s since requested_at. At now 10, a request at 8.5 (1.5 s) or 8
// (exactly 2 s) blocks it; at 10.5, one at 8 (2.5 s) does not.
TEST(PlayHours, RefreshRules) {
  struct Case {
    const char* name;
    bool launch_was_active, in_progress, on_hours, was_on_hours;
    double now, requested_at;
    bool request;
  };
  const Case cases[] = {
      {"nothing happens", false, false, false, false, 10, 0, false},
      {"entering the hours page", false, false, true, false, 10, 0, true},
      {"entering again within 2 s", false, false, true, false, 10, 8.5, false},
      {"exactly 2 s is still too soon", false, false, true, false, 10, 8, false},
      {"entering again after 2 s", false, false, true, false, 10.5, 8, true},
      {"staying on the page", false, false, true, true, 100, 0, false},
      {"a launch ends on another page", true, false, false, false, 10, 0, true},
      {"a launch ends on the hours page", true, false, true, true, 10, 0, true},
      {"a launch ends within 2 s of a request", true, false, false, false, 10, 9, false},
      {"a launch still under way", true, true, false, false, 10, 0, false},
      {"a launch starting", false, true, false, false, 10, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoursTick t = hours_tick(c.launch_was_active, c.in_progress, c.on_hours, c.was_on_hours, c.now, c.requested_at);
    EXPECT_EQ(t.request, c.request);
    // The tick returns the current values as the next tick's previous ones, whether or not it
    // requests. An entry refused by the 2 s limit is therefore used up: the next tick counts as
    // staying on the page.
    EXPECT_EQ(t.was_on_hours, c.on_hours);
    EXPECT_EQ(t.launch_was_active, c.in_progress);
  }
}

// The whole text must be a number, with a leading plus allowed but no space, minus or trailing
// letter. Zero is raised to page 1. The largest 64-bit value passes, and one more gives nullopt
// instead of wrapping round.
TEST(PlayHours, HoursPageHook) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<std::uint64_t> page;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},  {"0", 1},  {"1", 1},     {"+3", 3},
      {"-3", std::nullopt},         {"3a", std::nullopt}, {"+", std::nullopt}, {" 3", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},   {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string(*c.text) : "unset");
    EXPECT_EQ(horas_page_from_env(c.text), c.page);
  }
}

}  // namespace
}  // namespace tl

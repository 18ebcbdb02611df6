/*
 * Checks the launcher's test hooks, first as plain decisions and then through the real program.
 * The first tests hand times and settings to settle_blockers and run_frame_hooks; a HookState
 * remembers what has fired, so the order of calls within a test matters. The Launcher tests start
 * the executable with its folders moved into a temp folder and steer it through environment
 * variables. Most runs end by themselves, and the tests then read the exit code, the error output,
 * the log or the pixels. Tests that need a window skip themselves where there is no display.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/frame/settled.h"
#include "app/test_hooks.h"
#include "core/png.h"
#include "platform/process.h"
#include "support/local_server.h"
#include "support/platform.h"
#include "support/run.h"
#include "support/settled_frames.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// --- the hook decisions ---------------------------------------------------

TEST(TestHooks, SettledOnlyWhenNothingMovesOrWaits) {
  // A repaint due in 2.5 s still counts as calm, while 0 and 0.12 s count as an animation. The
  // limit must lie between them: a resting toast has its fade-out scheduled and would otherwise
  // block the settled state.
  const SettleInput calm{.startup_done = true, .splash = false, .input = false, .soonest_repaint = 2.5, .loads = 0};
  struct Case {
    const char* name;
    SettleInput in;
    const char* blockers;
  };
  // Copies the calm input and changes one thing, so each blocker is shown to be enough by itself.
  auto with = [&](auto change) {
    SettleInput in = calm;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"calm, a toast waiting for its fade-out", calm, ""},
      {"nothing asked for", with([](SettleInput& i) { i.soonest_repaint = 1e9; }), ""},
      {"start-up", with([](SettleInput& i) { i.startup_done = false; }), "start-up"},
      {"splash", with([](SettleInput& i) { i.splash = true; }), "splash"},
      {"input", with([](SettleInput& i) { i.input = true; }), "input"},
      {"an animation", with([](SettleInput& i) { i.soonest_repaint = 0; }), "animation"},
      {"a debounced query", with([](SettleInput& i) { i.soonest_repaint = 0.12; }), "animation"},
      {"loads", with([](SettleInput& i) { i.loads = 2; }), "2 load(s)"},
      {"all", SettleInput{false, true, true, 0, 1}, "start-up, splash, input, animation, 1 load(s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(settle_blockers(c.in), c.blockers) << c.name;
}

TEST(TestHooks, ScreenshotWaitsForItsMomentThenFiresOnce) {
  HookState s;
  HookEnv env;
  env.shot = "out.png";
  // Until its moment comes, the hook asks for a repaint every 20 ms. A window at rest might draw
  // no further frame, and the hook only runs when one is drawn.
  HookActions a = run_frame_hooks(s, env, 1.0);  // SHOT_AT unset: 3 s
  EXPECT_FALSE(a.screenshot_path);
  EXPECT_EQ(a.repaint_after_s, 0.020);
  a = run_frame_hooks(s, env, 3.0);
  EXPECT_EQ(a.screenshot_path, "out.png");
  // The state remembers the shot, so later frames do not take it again.
  a = run_frame_hooks(s, env, 3.5);
  EXPECT_FALSE(a.screenshot_path);

  struct Case {
    const char* at;
    double now;
    bool fires;
  };
  // Text that is not a number falls back to the 3 s default: "abc" is silent at 2.9 and fires at
  // 3.0. A negative time is already due at 0, and "inf" has still not fired at 99 s.
  const Case cases[] = {{"0", 0.0, true}, {"abc", 2.9, false}, {"abc", 3.0, true}, {"-1", 0.0, true}, {"inf", 99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    // The state used above has already fired, so each case needs its own.
    HookState fresh;
    env.shot_at = c.at;
    EXPECT_EQ(run_frame_hooks(fresh, env, c.now).screenshot_path.has_value(), c.fires);
  }
}

TEST(TestHooks, CloseAtKeepsAskingAndRepaintsMeanwhile) {
  HookState s;
  HookEnv env;
  env.close_at = "5";
  HookActions a = run_frame_hooks(s, env, 4.0);
  EXPECT_FALSE(a.close);
  EXPECT_EQ(a.repaint_after_s, 0.250);
  EXPECT_TRUE(run_frame_hooks(s, env, 5.0).close);
  // Unlike the screenshot, the close request is repeated on later frames.
  EXPECT_TRUE(run_frame_hooks(s, env, 6.0).close);
  HookState fresh;
  // An unreadable close time has no default, in contrast to the screenshot's: the hook neither
  // closes the window nor asks for repaints.
  env.close_at = "abc";
  a = run_frame_hooks(fresh, env, 0.5);
  EXPECT_FALSE(a.close);
  EXPECT_FALSE(a.repaint_after_s);
}

TEST(TestHooks, ScrollOnceAfterASecondAndFourFrames) {
  HookState s;
  HookEnv env;
  env.scroll = "400";
  // Two seconds have passed, but these are only the first three frames; the fourth one fires.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(run_frame_hooks(s, env, 2.0).scroll_fired);
  EXPECT_FALSE(s.scroll_hook_done);
  HookActions a = run_frame_hooks(s, env, 2.0);
  EXPECT_TRUE(s.scroll_hook_done);
  EXPECT_TRUE(a.scroll_fired);
  EXPECT_EQ(a.scroll, 400.0f);
  EXPECT_FALSE(run_frame_hooks(s, env, 2.0).scroll_fired);

  HookState x;
  env.scroll = "x";
  // The other half of the condition: five frames are plenty, but 0.5 s is too early. They still
  // count, since a single frame at 1.5 s is then enough.
  for (int i = 0; i < 5; ++i) run_frame_hooks(x, env, 0.5);
  EXPECT_FALSE(x.scroll_hook_done);  // not before a second
  a = run_frame_hooks(x, env, 1.5);
  EXPECT_TRUE(x.scroll_hook_done);
  EXPECT_TRUE(a.scroll_fired);
  // A value that is not a number uses the hook up without giving a distance, so it is not tried
  // again on each frame.
  EXPECT_FALSE(a.scroll);
}

TEST(TestHooks, TimingPrintsForTheFirstFrameOnly) {
  HookState s;
  HookEnv env;
  env.timing = "";
  EXPECT_TRUE(run_frame_hooks(s, env, 0).print_timing);
  EXPECT_FALSE(run_frame_hooks(s, env, 0).print_timing);
  EXPECT_EQ(first_frame_line(12.345), "first frame after 12.3 ms\n");
}

// --- the real program -----------------------------------------------------

class Launcher : public ::testing::Test {
protected:
  // The "\x01unset" value marks a variable that the program should not see at all. The XDG folders
  // are marked so that values from the tester's session do not lead outside the temp folder.
  void SetUp() override {
    // Everything the launcher might write lands in the temp folder.
    env = {{"TAMBERLUNE_DATA", (dir / "data").string()},
           {"TAMBERLUNE_CONF", (dir / "conf" / "launcher.conf").string()},
           {"HOME", (dir / "home").string()},
           {"XDG_DATA_HOME", "\x01unset"},
           {"XDG_CONFIG_HOME", "\x01unset"}};
  }
  // The temp folder is also the working directory, so a file written to a relative path would be
  // noticed there too.
  test::RunResult run(const std::vector<std::string>& args, Env extra = {}) {
    Env all = env;
    all.insert(all.end(), extra.begin(), extra.end());
    return test::run_program(TAMBERLUNE_EXE, args, all, dir.path());
  }
  test::TempDir dir;
  Env env;
};

TEST_F(Launcher, DrySleepExitsWithoutWindowOrFiles) {
  auto r = run({"--dry-sleep", "1"}, {{"DISPLAY", "\x01unset"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The lower bound leaves a little room for timer precision; the upper one allows for a slow
  // start but not for a hang.
  EXPECT_GE(r.took.count(), 0.95);
  EXPECT_LT(r.took.count(), 5.0);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the dry run touched a file";
}

TEST_F(Launcher, OtherArgumentShapesOpenTheWindow) {
  if (!test::have_display()) GTEST_SKIP() << "no X server";
  // Only the exact spelling with exactly one value is a dry sleep. A missing value, an extra one,
  // capitals or no arguments at all lead to the normal window, which the close hook ends after 0.2
  // s.
  const std::vector<std::string> shapes[] = {{"--dry-sleep"}, {"--dry-sleep", "1", "2"}, {"--DRY-SLEEP", "1"}, {}};
  for (const auto& args : shapes) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0] + " x" + std::to_string(args.size()));
    auto r = run(args, {{"TAMBERLUNE_CLOSE_AT", "0.2"}, {"TAMBERLUNE_TIMING", "1"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Exactly one timing line: the window drew frames.
    size_t first = r.err.find("first frame after ");
    // Must stop here when nothing is found: npos + 1 wraps to 0, and the next search would start
    // over from the beginning.
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("first frame after ", first + 1), std::string::npos) << r.err;
  }
}

TEST_F(Launcher, ScreenshotWritesTheWindowAndExits) {
  if (!test::have_display()) GTEST_SKIP() << "no X server";
  auto shot = dir / "out.png";
  // No close time is needed, as the program exits after its screenshot. The splash is turned off
  // so that it cannot be what gets captured at 0.5 s.
  auto r = run({}, {{"TAMBERLUNE_SHOT", shot.string()}, {"TAMBERLUNE_SHOT_AT", "0.5"}, {"TAMBERLUNE_NO_SPLASH", "1"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = test::read_all(shot);
  auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 1060u);
  EXPECT_EQ(img->height, 700u);
  // Not blank: the window is filled with the theme's background, opaque
  // (here between the rail and the play page's panels).
  const std::uint8_t* mid = &img->pixels[(350 * 1060 + 210) * 4];
  // The sample is column 210 of row 350, at four bytes per pixel in RGBA order.
  EXPECT_EQ((std::array<int, 4>{mid[0], mid[1], mid[2], mid[3]}), (std::array<int, 4>{0x15, 0x12, 0x25, 255}));
}

// The play page's "só engine" hint under "Fácil" stays inside its panel:
// the rows from the panel's bottom outline down carry no ink of it.
TEST_F(Launcher, TheSnapHintStaysInsideItsPanel) {
  if (!test::have_display()) GTEST_SKIP() << "no X server";
  fs::create_directories(dir / "conf");
  // The fixture points the launcher's configuration at this file, so it has to exist before the
  // program starts.
  std::ofstream(dir / "conf" / "launcher.conf") << "client=engine\n";
  auto shot = dir / "play.png";
  auto r = run({}, {{"TAMBERLUNE_SHOT", shot.string()}, {"TAMBERLUNE_SHOT_SETTLED", "1"}, {"TAMBERLUNE_NO_SPLASH", "1"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = test::read_all(shot);
  auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(img);
  // The pixel lookup below uses 1060 as its row length, so another width would read the wrong
  // places.
  ASSERT_EQ(img->width, 1060u);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &img->pixels[(std::size_t(y) * 1060 + std::size_t(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The snap panel (x 758..1038): its bottom outline is the first row below
  // the hint whose colour differs from the inside, left of the texts.
  const auto inside = at(764, 540);
  int outline = 0;
  for (int y = 541; y < 600 && !outline; ++y)
    if (at(764, y) != inside) outline = y;
  // 0 means that no row differed. The search begins just under the reference pixel at y 540, so a
  // hit on its very first row would mean that the reference was not well inside the panel.
  ASSERT_GT(outline, 541) << "no panel outline";
  int ink = 0;
  // Each pixel is compared with x 764 in its own row, which lies left of the texts. That way the
  // outline and the background below it, which have colours of their own, do not count as ink.
  for (int y = outline; y < outline + 4; ++y)
    for (int x = 771; x < 830; ++x) ink += at(x, y) != at(764, y);
  EXPECT_EQ(ink, 0) << "the hint crosses the panel's outline at y " << outline;
}

// The settled screenshot waits for the start-up and the toast's fade-in; the
// settled frames of a running window come with a record of the input taken.
// A machine so busy that no frame settles while the toast is at rest (see
// kToastAtRestUntilMs) cannot show it, and says so.
TEST_F(Launcher, SettledFramesShowTheWindowAtRest) {
  if (!test::have_display()) GTEST_SKIP() << "no X server";
  // The server's requests end at once on a closed local port: a name lookup
  // that a busy resolver answers late would hold the settled frame back.
  fs::create_directories(dir / "conf");
  // Both addresses must be in place before the start, because a request still loading counts as a
  // blocker for the settled state.
  std::ofstream(dir / "conf" / "launcher.conf") << "status_url=http://127.0.0.1:" << test::closed_port()
                                                << "/status.json\nmanifest_url=http://127.0.0.1:"
                                                << test::closed_port() << "/manifest.json\n";
  // No report notice over the toast, also when the binary runs outside ctest.
  const Env toast = {{"TAMBERLUNE_TOAST", "Patches atualizados."}, {"TAMBERLUNE_NO_SPLASH", "1"},
                     {"TAMBERLUNE_NO_REPORTS", "1"}};
  // The match is exact, without tolerance: a toast that is still fading blends with the background
  // and gives another colour.
  auto accent_at = [](const RgbaImage& img, int x, int y) {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return p[0] == 0xA7 && p[1] == 0x8B && p[2] == 0xFA;
  };
  // The toast's bottom edge, fully in: at 677 once faded in, 10 lower at its start.
  auto shot = dir / "settled.png";
  Env e = toast;
  e.insert(e.end(), {{"TAMBERLUNE_SHOT", shot.string()}, {"TAMBERLUNE_SHOT_SETTLED", "1"}, {"TAMBERLUNE_TIMING", "1"}});
  auto r = run({}, e);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = test::read_all(shot);
  auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(img);
  const auto first = test::timing_ms(r.err, "first frame"), settled = test::timing_ms(r.err, "settled");
  ASSERT_TRUE(first && settled) << r.err;
  // Both times come from the program's own timing lines. Only a frame that settled early enough
  // can be expected to show the toast; a later one is reported and not failed.
  if (*settled - *first < test::kToastAtRestUntilMs) {
    EXPECT_TRUE(accent_at(*img, 482, 677)) << "no toast, or not faded in; settled " << *settled - *first
                                           << " ms after the first frame";
  } else {
    std::printf("the first settled frame came %.0f ms after the first frame, after the toast's rest\n",
                *settled - *first);
  }

  test::SettledFrames frames(dir / "frames");
  ProcessSpec req;
  req.program = TAMBERLUNE_EXE;
  // This run builds its process itself instead of using run(), so variables marked as unset are
  // left out here. The XDG folders then get explicit places in the temp folder, to keep the
  // launcher's files inside it.
  for (const auto& [k, v] : env)
    if (v != "\x01unset") req.env.emplace_back(k, v);
  req.env.insert(req.env.end(), {{"XDG_DATA_HOME", (dir / "home" / "share").string()},
                                 {"XDG_CONFIG_HOME", (dir / "home" / "config").string()}});
  req.env.insert(req.env.end(), toast.begin(), toast.end());
  req.env.push_back(frames.env());
  req.in = StreamTarget::null();
  auto p = start_process(req);
  ASSERT_TRUE(p) << p.error();
  // The predicate accepts whatever comes, so this waits for the first settled frame.
  ASSERT_TRUE(frames.until([](const RgbaImage&) { return true; })) << frames.describe();
  if (accent_at(*frames.last(), 482, 677)) {
    // Once the toast has gone the window settles again, without it.
    EXPECT_TRUE(frames.until([&](const RgbaImage& i) { return !accent_at(i, 482, 677); })) << frames.describe();
  } else {
    std::printf("the running window's first settled frame came after the toast's rest\n");
  }
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  auto record = frames.record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->input(), 0u);
  // A wait of zero only polls. The outer value says that the poll worked, and the empty inner one
  // that the process is still running.
  auto ended = p->wait_for(std::chrono::milliseconds(0));
  EXPECT_TRUE(ended && !*ended) << "the window ended";
  // No close hook is set for this run, so the window would stay open; the wait afterwards collects
  // the ended process.
  p->kill();
  (void)p->wait();
}

TEST_F(Launcher, AScreenshotThatCannotBeWrittenIsLoggedNotFaked) {
  if (!test::have_display()) GTEST_SKIP() << "no X server";
  auto shot = dir / "no-such-folder" / "out.png";
  // The missing parent folder makes the write fail, and a shot time of 0 makes it fail at once.
  auto r = run({}, {{"TAMBERLUNE_SHOT", shot.string()}, {"TAMBERLUNE_SHOT_AT", "0"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;  // the exit code stays that of a written image
  EXPECT_FALSE(fs::exists(shot));
  // The expected line stops before the reason, since that text comes from the system and varies.
  const std::string line = "captura de tela: não deu pra gravar " + shot.string() + ": ";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  // The same line has to reach both the error output and the log file, as the exit code alone does
  // not reveal the failure.
  EXPECT_NE(test::read_all(dir / "data" / "launcher.log").find(line), std::string::npos);
}

TEST_F(Launcher, LinuxNoDisplayFailsWithAnError) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: a Windows session always has a desktop";
  // Both variables are removed, because either an X11 or a Wayland session could otherwise give
  // the program a window.
  auto r = run({}, {{"DISPLAY", "\x01unset"}, {"WAYLAND_DISPLAY", "\x01unset"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
  // The failure is reported on the error output alone: the program ends without leaving a log
  // file.
  EXPECT_FALSE(fs::exists(dir / "data" / "launcher.log"));
}

}  // namespace
}  // namespace tl

/*
 * Runs engine_build_job against a scripted builder process and checks what it leaves behind: the
 * progress state, the engine found, the notice and the launcher's log. FakeBuilder lays out a
 * game, a package and a builder in a test folder, plays the script set for each command and
 * records the arguments of each call. Job and test share a WorkStateRef, read here through
 * lock_work_state. A successful build goes status, build, status again; other ends stop earlier.
 * The last tests use real threads and child processes to check cancelling, overlapping requests
 * and a killed launcher.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/paths.h"
#include "engine/builder.h"
#include "engine/folders.h"
#include "launch/engine_build_job.h"
#include "patcher/backup.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/system.h"
#include "support/fake_builder.h"
#include "support/platform.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;
using State = BuildProgress::State;

// The usual status answer: supported, not up to date, a full build next. Its two sizes add up to
// the 123 expected in builder_disk_usage.
const std::string kStatusFull =
    R"(print {"type":"status","supported":true,"up_to_date":false,"next":"full","tools_bytes":100,"cache_bytes":23})";

// Every build_progress the job stored, in order, as seen at each repaint.
struct Recorder {
  std::mutex m;
  std::vector<State> seen;
  // Captures `this`, so the Recorder must outlive the job. The test with a detached job holds it
  // by shared_ptr instead.
  Repaint repaint(const WorkStateRef& w) {
    return Repaint([this, w](auto) {
      // The state is copied and its lock released at the end of this statement, before `m` is
      // taken, so the two are not held together.
      State s = lock_work_state(w)->build_progress.state;
      std::lock_guard lock(m);
      seen.push_back(s);
    });
  }
};

std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

State final_state(const WorkStateRef& w) { return lock_work_state(w)->build_progress.state; }

// Ends that must not call the builder's build command. A missing Steam install, package or builder
// gives Unavailable. A builder that says "up to date" is not believed on its own: without the
// engine files the state is NotBuilt.
TEST(BuildJob, EndStatesBeforeAnyBuild) {
  struct Case {
    const char* name;
    std::vector<std::string> status;
    bool wanted;
    bool drop_steam = false, drop_package = false, drop_builder = false, engine_present = false;
    State want;
    bool engine_info = false;
  };
  const Case cases[] = {
      {"no Steam install", {kStatusFull}, true, true, false, false, false, BuildProgress::Unavailable{}},
      {"no package", {kStatusFull}, true, false, true, false, false, BuildProgress::Unavailable{}},
      {"no builder", {kStatusFull}, true, false, false, true, false, BuildProgress::Unavailable{}},
      {"status error", {R"(print {"type":"error","message":"sem jogo"})"}, true, false, false, false, false,
       BuildProgress::Error{"sem jogo"}},
      {"not supported", {R"(print {"type":"status","supported":false,"tools_bytes":100,"cache_bytes":23})"}, true,
       false, false, false, false, BuildProgress::NotSupported{}},
      {"up to date with the engine there",
       {R"(print {"type":"status","supported":true,"up_to_date":true,"tools_bytes":100,"cache_bytes":23})"}, false,
       false, false, false, true, BuildProgress::Ready{}, true},
      {"up to date but the engine is missing: not built",
       {R"(print {"type":"status","supported":true,"up_to_date":true,"tools_bytes":100,"cache_bytes":23})"}, false,
       false, false, false, false, BuildProgress::NotBuilt{}},
      {"buildable but not wanted", {kStatusFull}, false, false, false, false, false, BuildProgress::NotBuilt{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeBuilder f;
    f.script("status", c.status);
    WorkStateRef w = f.work();
    if (c.drop_steam) lock_work_state(w)->steam_install.reset();
    if (c.drop_package) fs::remove(f.package);
    if (c.drop_builder) fs::remove(f.builder);
    if (c.engine_present) {
      f.t.write("data/engine/bin/hl.exe", "x");
      f.t.write("data/engine/bin/game-dx11.hl", "x");
    }
    Recorder rec;
    engine_build_job(std::nullopt, w, rec.repaint(w), c.wanted);
    EXPECT_EQ(final_state(w), c.want);
    auto l = lock_work_state(w);
    EXPECT_EQ(l->engine_info.has_value(), c.engine_info);
    if (c.engine_info) {
      // The version is the digest of the game file's bytes. `managed` is true because the engine
      // lies in the launcher's own data folder; an engine from another folder has it false.
      EXPECT_EQ(l->engine_info->version, sha256_hex("original game file"));
      EXPECT_TRUE(l->engine_info->managed);
    }
    for (const auto& call : f.calls()) EXPECT_NE(call[0], "build");
    if (std::holds_alternative<BuildProgress::NotSupported>(c.want) || c.engine_info) {
      EXPECT_EQ(l->builder_disk_usage, 123u);
    }
    EXPECT_EQ(rec.seen.size(), 1u);  // one store, one repaint
  }
}

// A builder that exits without an answer gives an error naming the exit code, with the same text
// in the state and the log.
TEST(BuildJob, StatusErrorIsLogged) {
  test::FakeBuilder f;
  f.script("status", {"exit 2"});
  WorkStateRef w = f.work();
  engine_build_job(std::nullopt, w, Repaint(), true);
  EXPECT_EQ(final_state(w), State(BuildProgress::Error{"o preparador da engine não respondeu (exit code: 2)"}));
  EXPECT_NE(f.log().find(" engine status: o preparador da engine não respondeu (exit code: 2)\n"), std::string::npos);
}

TEST(BuildJob, AFullBuildReportsProgressAndEndsReady) {
  test::FakeBuilder f;
  f.script("status", {kStatusFull});
  // The expected list wants a repaint of its own for each progress line, and the sleeps space the
  // first three apart. Plain text such as "compilando..." changes no state. The error line near
  // the end does not fail the build, since the builder then finishes normally.
  std::vector<std::string> build{
      "print compilando...",
      "sleep 400",
      test::progress_line(10, R"(,"eta_s":50,"phase":"descompactando")"),
      "sleep 400",
      test::progress_line(30),
      "sleep 400",
      test::progress_line(20, R"(,"mode":"cache")"),
      R"(print {"type":"error","code":"W","message":"só um aviso"})",
  };
  for (auto& l : f.write_engine()) build.push_back(l);
  build.push_back(test::progress_line(100));
  f.script("build", build);
  WorkStateRef w = f.work();
  Recorder rec;
  engine_build_job(std::nullopt, w, rec.repaint(w), true);

  const std::string digest = sha256_hex("original game file");
  // The percentage does not go back: 20 after 30 is stored as 30. Time left, phase and mode come
  // from the current line alone, so a line without them clears the first two and returns the mode
  // to "full".
  std::vector<State> want{
      BuildProgress::Running{std::nullopt, "full", "", 0},
      BuildProgress::Running{50, "full", "descompactando", 10},
      BuildProgress::Running{std::nullopt, "full", "", 30},
      BuildProgress::Running{std::nullopt, "cache", "", 30},
      BuildProgress::Running{std::nullopt, "full", "", 100},
      BuildProgress::Ready{},
  };
  EXPECT_EQ(rec.seen, want);
  auto l = lock_work_state(w);
  ASSERT_TRUE(l->engine_info);
  EXPECT_EQ(*l->engine_info, (EngineInstall{f.out, f.data / "engine", digest, true}));
  EXPECT_EQ(l->notice, "Engine nova pronta! Já dá pra jogar com ENGINE.");
  EXPECT_EQ(l->builder_running, 0u);
  EXPECT_EQ(l->builder_disk_usage, 123u);

  auto calls = f.calls();
  ASSERT_EQ(calls.size(), 3u);  // status, build, status again
  // hardware_concurrency may return 0 when the count is not known; one thread is then expected.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(calls[1], (Args{"build", "--game", f.game.string(), "--swf", (f.game / "BrawlhallaAir.swf").string(),
                            "--out", f.out.string(), "--bundle", f.package.string(), "--threads",
                            std::to_string(threads), "--priority", "normal"}));
  EXPECT_EQ(calls[2][0], "status");

  const std::string log = f.log();
  EXPECT_NE(log.find(" engine: preparador threads=" + std::to_string(threads) + " priority=normal (fast=true)\n"),
            std::string::npos) << log;
  // builder_pid keeps its value after the build, while builder_running is back at 0.
  EXPECT_NE(log.find(" engine: preparando (full), pid " + std::to_string(l->builder_pid) + "\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find(" engine: preparação terminou: Done\n"), std::string::npos) << log;
}

// The exit code decides the end: 7 is a pause at the largest percentage seen, 40 and not the later
// 10; 3 and 6 mean not supported; other codes but 0 are errors, with the error line's code and
// message if there was one. Exit 0 without engine files is an error too, though the log says Done.
TEST(BuildJob, BuildOutcomes) {
  struct Case {
    const char* name;
    // Lines without a usable type are ignored, so {"percent":99} leaves 60 standing. A line that
    // is not UTF-8 stops the reading, so the 90 behind it is lost, but exit code 7 still gives
    // Paused at 20.
    std::vector<std::string> build;
    State want;
    std::string log;
  };
  const Case cases[] = {
      {"cancelled keeps the largest percentage",
       {"sleep 300", test::progress_line(40), test::progress_line(10), "exit 7"}, BuildProgress::Paused{40},
       "Cancelled"},
      {"error line and exit 1", {R"(print {"type":"error","code":"E1","message":"falhou"})", "exit 1"},
       BuildProgress::Error{"E1 (saída 1): falhou"}, R"(Failed("E1 (saída 1): falhou"))"},
      {"exit 5 without an error line", {"exit 5"}, BuildProgress::Error{"saída 5"}, R"(Failed("saída 5"))"},
      {"exit 3", {"exit 3"}, BuildProgress::NotSupported{}, "Unsupported"},
      {"exit 6", {"exit 6"}, BuildProgress::NotSupported{}, "Unsupported"},
      {"a large exit code", {"exit 255"}, BuildProgress::Error{"saída 255"}, R"(Failed("saída 255"))"},
      {"done without leaving an engine", {test::progress_line(100)},
       BuildProgress::Error{"o preparador terminou, mas a engine não apareceu em {}"}, "Done"},
      // One write, so the builder is not cut off by a pipe already closed.
      {"a line that is not UTF-8 ends the reading",
       {"sleep 300", test::progress_line(20), "printhex " + hex("\xff\n{\"type\":\"progress\",\"percent\":90}\n"),
        "exit 7"},
       BuildProgress::Paused{20}, "Cancelled"},
      {"garbage lines are passed over",
       {"print ???", "print [1,2]", "print {\"type\":7}", "sleep 300", test::progress_line(60), "print {\"percent\":99}",
        "exit 7"},
       BuildProgress::Paused{60}, "Cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeBuilder f;
    f.script("status", {kStatusFull});
    f.script("build", c.build);
    WorkStateRef w = f.work();
    engine_build_job(std::nullopt, w, Repaint(), true);
    State want = c.want;
    // A trailing "{}" is replaced by the engine folder, which is known once this row's FakeBuilder
    // exists.
    if (auto* e = std::get_if<BuildProgress::Error>(&want); e && e->message.ends_with("{}"))
      e->message.replace(e->message.size() - 2, 2, path_text(f.out));
    EXPECT_EQ(final_state(w), want);
    auto l = lock_work_state(w);
    EXPECT_EQ(l->engine_info, std::nullopt);
    EXPECT_EQ(l->notice, std::nullopt);
    EXPECT_EQ(l->builder_running, 0u);
    EXPECT_NE(f.log().find(" engine: preparação terminou: " + c.log + "\n"), std::string::npos) << f.log();
  }
}

// 3221225477 is 0xC0000005. A status error shows it in hex, a build error as a signed number:
// 3221225477 - 4294967296 = -1073741819. With 8 bits kept just 5 would arrive, hence the skip.
TEST(BuildJob, ExitCodesPastThirtyOneBits) {
  if (exit_code_bits() < 32) GTEST_SKIP() << "this system keeps 8 bits of an exit code";
  test::FakeBuilder f;
  f.script("status", {"exit 3221225477"});
  WorkStateRef w = f.work();
  engine_build_job(std::nullopt, w, Repaint(), true);
  EXPECT_EQ(final_state(w), State(BuildProgress::Error{"o preparador da engine não respondeu (exit code: 0xc0000005)"}));

  // The same state is used again: the Error left by the first run does not stop a new job.
  f.script("status", {kStatusFull});
  f.script("build", {"exit 3221225477"});
  engine_build_job(std::nullopt, w, Repaint(), true);
  EXPECT_EQ(final_state(w), State(BuildProgress::Error{"saída -1073741819"}));
}

// With engine files in place the mode is "update", although status offers "full", and the notice
// differs. The script writes no new files, so the old ones are enough for Ready.
TEST(BuildJob, AnExistingEngineIsUpdated) {
  test::FakeBuilder f;
  f.t.write("data/engine/bin/hl.exe", "old");
  f.t.write("data/engine/bin/game-dx11.hl", "old");
  f.script("status", {kStatusFull});
  f.script("build", {"sleep 300", test::progress_line(50)});
  WorkStateRef w = f.work();
  Recorder rec;
  engine_build_job(std::nullopt, w, rec.repaint(w), true);
  ASSERT_EQ(rec.seen.size(), 3u);
  EXPECT_EQ(rec.seen[0], State(BuildProgress::Running{std::nullopt, "update", "", 0}));
  EXPECT_EQ(rec.seen[1], State(BuildProgress::Running{std::nullopt, "update", "", 50}));
  EXPECT_EQ(rec.seen[2], State(BuildProgress::Ready{}));
  EXPECT_EQ(lock_work_state(w)->notice, "Engine atualizada");
}

// A running game or a slow build gives half the threads and low priority. Halves round down, 7 to
// 3, but the result is at least 1, also when the system reports 0.
TEST(BuildJob, SlowBuildsAndTheGameRunningHalveTheThreads) {
  EXPECT_EQ(build_pace(8, false, true), (BuildPace{8, "normal"}));
  EXPECT_EQ(build_pace(8, true, true), (BuildPace{4, "low"}));
  EXPECT_EQ(build_pace(8, false, false), (BuildPace{4, "low"}));
  EXPECT_EQ(build_pace(7, false, false), (BuildPace{3, "low"}));
  EXPECT_EQ(build_pace(1, true, true), (BuildPace{1, "low"}));
  EXPECT_EQ(build_pace(0, false, true), (BuildPace{1, "normal"}));  // the system does not tell

  test::FakeBuilder f;
  f.t.write("launcher.conf", "builder_fast=false\n");
  f.script("status", {kStatusFull});
  WorkStateRef w = f.work();
  engine_build_job(std::nullopt, w, Repaint(), true);
  auto calls = f.calls();
  ASSERT_GE(calls.size(), 2u);
  // The inner max covers an unknown count, the outer one keeps half of 1 from being 0.
  unsigned half = std::max(1u, std::max(1u, std::thread::hardware_concurrency()) / 2);
  Args tail(calls[1].end() - 4, calls[1].end());
  EXPECT_EQ(tail, (Args{"--threads", std::to_string(half), "--priority", "low"}));
  EXPECT_NE(f.log().find("priority=low (fast=false)"), std::string::npos);
}

// The state may sit in the folder keyed on the game folder's text, or in one
// found through its "path" line naming the same folder under another text (a
// link on Linux, another letter case on Windows): the copy beside that state
// is the one built from.
TEST(BuildJob, BuildsFromTheBackedUpOriginalWhileThePatchIsIn) {
  for (bool keyed : {true, false}) {
    SCOPED_TRACE(keyed ? "keyed on the folder's text" : "found through the path line");
    test::FakeBuilder f;
    // These bytes differ from the backup's, so the version checked at the end shows which of the
    // two files was used.
    f.t.write("steam/Brawlhalla/BrawlhallaAir.swf", "patched game file");
    fs::path named = f.game;
    if (!keyed && test::on_windows()) {
      named = f.game.parent_path() / "BRAWLHALLA";
    } else if (!keyed) {
      fs::create_directory_symlink(f.game, f.t / "link-to-game");
      named = f.t / "link-to-game";
    }
    const fs::path backup = backup_dir(named);
    // Checks the setup itself: if both names led to one backup folder, the second round would only
    // repeat the first.
    ASSERT_EQ(backup == backup_dir(f.game), keyed);
    fs::create_directories(backup);
    auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    put(backup / "BrawlhallaAir.swf", "original game file");
    put(backup / "state.conf", "path=" + path_text(named) + "\nbackup_sha256=" +
                                                sha256_hex("original game file") + "\npatched_sha256=" +
                                                sha256_hex("patched game file") + "\nvariant=v\ncreated_appid=0\n");
    f.script("status", {kStatusFull});
    f.script("build", f.write_engine());
    WorkStateRef w = f.work();
    engine_build_job(std::nullopt, w, Repaint(), true);
    auto calls = f.calls();
    ASSERT_GE(calls.size(), 2u);
    // Index 4 is the value behind --swf: command, --game, folder, --swf, file.
    EXPECT_EQ(calls[0][4], path_text(backup / "BrawlhallaAir.swf"));
    EXPECT_EQ(calls[1][4], path_text(backup / "BrawlhallaAir.swf"));
    auto l = lock_work_state(w);
    ASSERT_TRUE(l->engine_info);
    EXPECT_EQ(l->engine_info->version, sha256_hex("original game file"));
  }
}

// swf.sha256 names the game file an engine was made for. The folder is used when that digest
// matches; the file name behind it does no harm. Such an engine is not managed and has no version.
TEST(BuildJob, AnEngineInAnotherFolderForThisGameIsUsed) {
  test::FakeBuilder f;
  f.script("status", {kStatusFull});
  f.t.write("mine/bin/hl.exe", "x");
  f.t.write("mine/bin/game-dx11.hl", "x");
  WorkStateRef w = f.work();

  // Made for another game file: not used, the job goes on to the builder.
  f.t.write("mine/swf.sha256", std::string(64, 'e') + "\n");
  engine_build_job((f.t / "mine").string(), w, Repaint(), false);
  EXPECT_EQ(final_state(w), State(BuildProgress::NotBuilt{}));

  f.t.write("mine/swf.sha256", sha256_hex("original game file") + "  BrawlhallaAir.swf\n");
  // Forgets the first run's calls, so the check for no calls covers the second run, where the
  // builder is not asked at all although a build is wanted.
  fs::remove(f.t / "b" / "calls.txt");
  engine_build_job((f.t / "mine").string(), w, Repaint(), true);
  EXPECT_EQ(final_state(w), State(BuildProgress::Ready{}));
  EXPECT_EQ(lock_work_state(w)->engine_info,
            (EngineInstall{f.t / "mine/bin", f.data / "engine", std::nullopt, false}));
  EXPECT_TRUE(f.calls().empty());
  EXPECT_NE(f.log().find(" engine: usando a pasta " + (f.t / "mine" / "bin").string() + " (não a montada pelo launcher)\n"),
            std::string::npos);
}

// Waits (really) until the predicate holds or a few seconds pass.
template <class F>
bool eventually(F f) {
  // At most 500 pauses of 10 ms, then one last look. The predicate runs many times and must drop
  // its locks each time, or the job cannot move on.
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return f();
}

// The build is asked to stop, not just killed: the builder's cancel command creates the marker,
// the running build sees it and exits 7, and the job stores Paused.
TEST(BuildJob, CancelStopsTheBuild) {
  test::FakeBuilder f;
  const fs::path marker = f.t / "cancel-asked";
  f.script("status", {kStatusFull});
  f.script("build", {"sleep 300", test::progress_line(35), "waitfile " + marker.string() + " 20000", "exit 7"});
  f.script("cancel", {"touch " + marker.string()});
  WorkStateRef w = f.work();
  std::thread job([&] { engine_build_job(std::nullopt, w, Repaint(), true); });
  // Waits until 35 is stored, so that the cancel meets a running build and the paused percentage
  // is known.
  ASSERT_TRUE(eventually([&] {
    auto l = lock_work_state(w);
    auto* r = std::get_if<BuildProgress::Running>(&l->build_progress.state);
    return r && r->percent == 35;
  }));
  auto started = std::chrono::steady_clock::now();
  stop_engine_builder(*w);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
  job.join();
  EXPECT_EQ(final_state(w), State(BuildProgress::Paused{35}));
  EXPECT_EQ(lock_work_state(w)->builder_running, 0u);
}

// Requests made while a job runs do not start a second one beside it. The wish to build is kept,
// and two such requests lead to one build after the check has ended.
TEST(BuildJob, OneBuildJobAtATime) {
  test::FakeBuilder f;
  const fs::path go = f.t / "go";
  // Status blocks until "go" exists, which holds the first job in place while the other requests
  // come in.
  f.script("status", {"waitfile " + go.string() + " 10000", kStatusFull});
  f.script("build", f.write_engine());
  WorkStateRef w = f.work();
  auto rec = std::make_shared<Recorder>();  // the detached job may repaint after the test's last look
  Repaint repaint = Repaint([rec, w](auto) {
    State s = lock_work_state(w)->build_progress.state;
    std::lock_guard lock(rec->m);
    rec->seen.push_back(s);
  });
  // A check-only job is still asking the builder; two wanted requests come meanwhile.
  spawn_engine_build_job(w, repaint, std::nullopt, false);
  ASSERT_TRUE(eventually([&] { return f.calls().size() == 1; }));
  spawn_engine_build_job(w, repaint, std::nullopt, true);
  spawn_engine_build_job(w, repaint, std::nullopt, true);
  f.t.write("go", "");
  ASSERT_TRUE(eventually([&] { return std::holds_alternative<BuildProgress::Ready>(final_state(w)); }));
  std::this_thread::sleep_for(300ms);  // a second job, if any, would call the builder now
  int builds = 0;
  for (const auto& c : f.calls()) builds += c[0] == "build";
  EXPECT_EQ(builds, 1);
  std::lock_guard lock(rec->m);
  EXPECT_EQ(rec->seen.front(), State(BuildProgress::NotBuilt{}));  // the check ran first, then the wanted run
}

// Run in a child process by KillingTheLauncherKillsTheBuilder.
TEST(BuildJobChild, RunsABuildUntilKilled) {
  auto dir = env_get("TL_BUILD_CHILD_DIR");
  if (!dir) GTEST_SKIP() << "only as the child of KillingTheLauncherKillsTheBuilder";
  WorkStateRef w = make_work_state();
  // The child lays out nothing itself; it works on the game folder under the directory its parent
  // passes.
  lock_work_state(w)->steam_install = GameInstall{text_path(*dir).value() / "steam" / "Brawlhalla", std::nullopt, false, false};
  engine_build_job(std::nullopt, w, Repaint(), true);
}

// Starts this test program again as the launcher, running just the child test, and kills it while
// its builder sleeps. A builder that lived on would create `survived` after the sleep.
TEST(BuildJob, KillingTheLauncherKillsTheBuilder) {
  test::FakeBuilder f;
  const fs::path pid = f.t / "builder.pid", survived = f.t / "survived";
  f.script("status", {kStatusFull});
  // The pid file comes first, as the sign that the builder is running and the launcher can be
  // killed.
  f.script("build", {"pid " + pid.string(), "sleep 1500", "touch " + survived.string()});
  f.env.set("TL_BUILD_CHILD_DIR", f.t.path().string());
  ProcessSpec req;
  req.program = *current_exe_path();
  req.args = {"--gtest_filter=BuildJobChild.RunsABuildUntilKilled"};
  req.out = StreamTarget::null();
  auto launcher = start_process(req);
  // Unset before the check below, so the variable goes even if the start failed.
  f.env.unset("TL_BUILD_CHILD_DIR");
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(eventually([&] { return fs::exists(pid); }));
  launcher->kill();
  (void)launcher->wait();
  // Longer than the builder's sleep of 1500, so a surviving builder would have left its file by
  // now.
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(fs::exists(survived)) << "the builder outlived the launcher";
}

}  // namespace
}  // namespace tl

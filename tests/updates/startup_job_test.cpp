// The start-up job, headless: a data folder, a game folder, a local maker's
// server with a signed manifest, and the test helper as the running game.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <patchlib/digest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "patcher/backup.h"
#include "support/game_fixture.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/startup_job.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture puts this name in TAMBERLUNE_GAME_EXE, and one test runs a copy of the helper under
// it. Both sides must share the constant, or the helper would not count as the running game.
constexpr const char* kGameName = "tl-startup-game.exe";

// A test arranges files and settings, calls start(), then checks the folders, the work state and
// what the hooks stored here. The hooks replace the status monitor and the engine build, so
// neither really starts, and they note how far the job had come when it reached them. They read
// the member work at call time, so a test may swap in a fresh state before start().
class Startup : public test::UpdateTest {
protected:
  // HOME points at a temporary folder and XDG_DATA_HOME is unset, so lookups through them stay off
  // the real user's folders. The empty manifest makes the update check end as up to date unless a
  // test serves something else.
  Startup() {
    env.set("HOME", home.path().string()).unset("XDG_DATA_HOME").set("TAMBERLUNE_GAME_EXE", kGameName);
    game.write("steam_api64.dll", "dll");
    set_setting(settings, "game_dir", game.path().string());
    serve(Manifest{});
    // This is assigned once, here, so a test that wants another update hook must change
    // shooks.update, as the restart test does; changing hooks later has no effect.
    shooks.update = hooks;
    shooks.start_status_monitor = [this](Settings, WorkStateRef, Repaint) {
      auto w = lock_work_state(work);
      // The phase is kept only if startup_done is already set. Comparing the result with 3
      // therefore checks two things at once: the phase, and that the splash had ended.
      monitor_started_after_phase = w->startup_done ? std::optional(w->startup_phase) : std::nullopt;
      return true;
    };
    shooks.spawn_engine_build = [this](WorkStateRef, Repaint, std::optional<std::string> dir, bool wanted) {
      engine_call = std::pair(dir, wanted);
      auto w = lock_work_state(work);
      // Any final state counts, Unavailable included; only a missing status or Checking means the
      // engine check came too early.
      update_done_before_engine = w->update_status && !std::holds_alternative<UpdateStatus::Checking>(w->update_status->state);
    };
    // Every repaint records the phase and the flag the classic launch waits on.
    repaint = Repaint([this](std::chrono::milliseconds) {
      auto w = lock_work_state(work);
      seen.emplace_back(w->startup_phase, w->packs_updating);
    });
  }

  // The state a classic play leaves when the launcher dies while the game runs.
  void leave_patched() {
    // The original has to be on disk before the patch is written over it. Afterwards the game
    // folder holds the patched file and steam_appid.txt, and the backup folder holds the original
    // and state.conf.
    game.write("BrawlhallaAir.swf", original);
    // A failed ASSERT returns from this helper only, so the calling test goes on and may report
    // further failures that follow from this one.
    ASSERT_TRUE(write_patched_game_file(game.path(), original, patched, "snap"));
    // The log goes so that later log checks see only what start() writes.
    fs::remove(data / "launcher.log");
  }
  void start() { startup_detection_job(settings, work, repaint, true, shooks); }

  test::TempDir home, game;
  // Both files carry the same version and differ in content, so only their bytes or hashes tell
  // them apart.
  const std::string original = test::game_cws("11.00.40000", "original");
  const std::string patched = test::game_cws("11.00.40000", "patched");
  StartupHooks shooks;
  std::vector<std::pair<std::uint64_t, bool>> seen;
  // Empty both when the monitor never started and when it started before startup_done was set.
  std::optional<std::uint64_t> monitor_started_after_phase;
  // The outer optional is empty when the engine check was never reached; the inner one is empty
  // when no engine folder was passed.
  std::optional<std::pair<std::optional<std::string>, bool>> engine_call;
  bool update_done_before_engine = false;
};

TEST_F(Startup, GivesBackALeftoverPatchAndWalksThePhases) {
  leave_patched();
  data.write("bin/tamberlune.old", "left by a self-update");
  start();

  EXPECT_EQ(test::read_all(game / "BrawlhallaAir.swf"), original);
  EXPECT_FALSE(fs::exists(backup_dir(game.path()) / "state.conf"));
  EXPECT_TRUE(log_has(fmt::format("restaurado {}: {}", game.path().string(), sha256_hex(original)))) << log();
  EXPECT_FALSE(fs::exists(data / "bin" / "tamberlune.old"));

  // Phases 0 to 3 in order, the flag set from detection on and cleared last.
  std::vector<std::uint64_t> phases;
  // Repaints can repeat a phase, so neighbours that are equal collapse: 0, 0, 1, 2, 2, 3 becomes
  // 0, 1, 2, 3. A step back, such as 0, 1, 0, would still show up and fail the comparison.
  for (auto [phase, _] : seen) {
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  EXPECT_EQ(phases, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was
  // repainted.
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen.back().second);
  for (auto [phase, updating] : seen) {
    if (phase == 2) { EXPECT_TRUE(updating); }
  }
  auto first_of_3 = std::find_if(seen.begin(), seen.end(), [](auto& s) { return s.first == 3; });
  ASSERT_NE(first_of_3, seen.end());
  EXPECT_TRUE(first_of_3->second);  // the splash ends before the packs are brought up to date
  // The status monitor after the splash's end, the engine check after the updates.
  EXPECT_EQ(monitor_started_after_phase, 3u);
  ASSERT_TRUE(engine_call);
  // Neither client nor engine_dir is set in this test, hence no folder and an engine that is not
  // wanted.
  EXPECT_EQ(*engine_call, (std::pair<std::optional<std::string>, bool>{std::nullopt, false}));
  EXPECT_TRUE(update_done_before_engine);

  auto w = lock_work_state(work);
  EXPECT_EQ(w->notice, "Arquivos originais do jogo devolvidos.");
  EXPECT_TRUE(w->installs_known);
  EXPECT_TRUE(w->startup_done);
  EXPECT_FALSE(w->packs_updating);
  ASSERT_TRUE(w->chosen_install);
  EXPECT_EQ(w->chosen_install->folder, game.path());
  EXPECT_FALSE(w->steam_install);
  EXPECT_FALSE(w->ubisoft_install);
  EXPECT_TRUE(std::holds_alternative<SwfInspection>(w->game_file));
  EXPECT_TRUE(w->update_status && std::holds_alternative<UpdateStatus::UpToDate>(w->update_status->state));
}

// Names that are not valid text in the pack folder and in the game folder: the
// start-up runs through, finds the install, loads the pack beside them and
// inspects the game file.
TEST_F(Startup, NamesThatAreNotTextInThePackAndGameFolders) {
  // The pack names the hash of the original, which is what lets the inspection below report
  // original_from_pack.
  data.write("packs/good.tlp", test::pack_bytes({test::pack_entry("steam", "11.00.40000", sha256_hex(original))}));
  test::make_entry_not_text(data / "packs", "odd-", ".tlp", "not a pack");
  test::make_entry_not_text(data / "packs", "folder-", ".tlp", std::nullopt);
  game.write("BrawlhallaAir.swf", original);
  test::make_entry_not_text(game.path(), "BrawlhallaAir.swf", ".tamberlune-tmp", "a cut write");
  test::make_entry_not_text(game.path(), "save-", ".dat", "x");
  start();

  auto w = lock_work_state(work);
  EXPECT_TRUE(w->startup_done);
  EXPECT_FALSE(w->packs_updating);
  ASSERT_TRUE(w->loaded_packs);
  // Exactly one: the entries with unreadable names also end in .tlp, but must not show up as
  // packs.
  ASSERT_EQ(w->loaded_packs->size(), 1u);
  ASSERT_TRUE(w->chosen_install);
  EXPECT_EQ(w->chosen_install->folder, game.path());
  auto* inspected = std::get_if<SwfInspection>(&w->game_file);
  ASSERT_TRUE(inspected);
  EXPECT_TRUE(inspected->original_from_pack);
}

TEST_F(Startup, TheRunningGamesFileIsNotTouched) {
  leave_patched();
  const fs::path fake_game = home / kGameName;
  fs::copy_file(TAMBERLUNE_TEST_HELPER, fake_game);
  ProcessSpec req;
  req.program = fake_game;
  req.args = {"sleep", "60000"};
  auto running = start_process(req);
  ASSERT_TRUE(running) << running.error();
  // Waits up to 100 × 20 ms, about two seconds, until the helper appears in the process list.
  // Without this, start() could run first and give the original back.
  for (int i = 0; i < 100 && !is_process_running(kGameName); ++i) std::this_thread::sleep_for(20ms);
  start();
  // The helper would sleep for a minute, so it is ended before the checks, where a failing ASSERT
  // would leave the test early.
  running->kill();
  (void)running->wait();

  EXPECT_EQ(test::read_all(game / "BrawlhallaAir.swf"), patched);
  EXPECT_TRUE(fs::exists(backup_dir(game.path()) / "state.conf"));
  auto w = lock_work_state(work);
  EXPECT_FALSE(w->notice);
  EXPECT_TRUE(w->chosen_install);  // still detected
  EXPECT_TRUE(std::holds_alternative<SwfInspection>(w->game_file));  // and inspected
}

TEST_F(Startup, UndoOutcomesReachTheirMailboxes) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool modal, question, notice;
  };
  const Case cases[] = {
      {"nothing to undo", [&] { game.write("BrawlhallaAir.swf", original); }, false, false, false},
      {"another tool changed the file",
       [&] {
         leave_patched();
         game.write("BrawlhallaAir.swf", test::game_cws("11.00.40000", "someone else's mod"));
       },
       false, true, false},
      {"the backup copy is damaged",
       [&] {
         leave_patched();
         fs::path copy = backup_dir(game.path()) / "BrawlhallaAir.swf";
         write_file_atomic(copy, "not the original").value();
       },
       true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so a backup or a message left by the previous case would
    // otherwise leak into the next.
    fs::remove_all(data / "backup");
    work = make_work_state();
    c.setup();
    start();
    auto w = lock_work_state(work);
    EXPECT_EQ(w->modal_message.has_value(), c.modal);
    if (w->modal_message) { EXPECT_EQ(w->modal_message->title, "Não deu pra devolver os arquivos"); }
    EXPECT_EQ(w->classic_launch.has_value(), c.question);
    if (w->classic_launch) {
      EXPECT_EQ(w->classic_launch->install, *w->chosen_install);
      // The question carries the hash of the file as it is now, the other tool's version, not that
      // of our patch or of the original.
      EXPECT_EQ(w->classic_launch->sha256, sha256_hex(test::read_all(game / "BrawlhallaAir.swf")));
    }
    EXPECT_EQ(w->notice.has_value(), c.notice);
    EXPECT_FALSE(w->packs_updating);
  }
}

// The files under a folder, relative to it and sorted (none when it is missing).
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overloads turn a missing folder into an empty list instead of an exception.
  // Folders are listed as entries too, which is why a surviving backup folder appears as "{}" in
  // the expectations below.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(fs::relative(it->path(), dir).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What a run stopped midway leaves of ours goes at the next start, once the
// original is in place; the user's own files and a pending backup stay.
TEST_F(Startup, ClearsWhatAStoppedRunLeftOfOurs) {
  const std::string mod = test::game_cws("11.00.40000", "someone else's mod");
  // The backup folder's name depends on the game's path, so it is worked out at run time and
  // filled into the expected names.
  auto key = [&] { return backup_dir(game.path()).filename().generic_string(); };
  auto in_backup = [&](const char* name, const std::string& bytes) {
    fs::create_directories(backup_dir(game.path()));
    write_file_atomic(backup_dir(game.path()) / name, bytes).value();
  };
  struct Case {
    const char* name;
    std::function<void()> setup;
    // The bytes BrawlhallaAir.swf must hold after start().
    std::string game_file;
    std::vector<std::string> game_left;    // besides BrawlhallaAir.swf and steam_api64.dll
    std::vector<std::string> backup_left;  // under data/backup, "{}" for the key
  };
  const Case cases[] = {
      {"stopped after the backup copy, before state.conf",
       [&] {
         // There is no finished state.conf here, so nothing is restored; the game file is already
         // the original and the whole backup folder goes.
         game.write("BrawlhallaAir.swf", original);
         in_backup("BrawlhallaAir.swf", original);
         in_backup("state.conf.tamberlune-tmp", "path=");
       },
       original, {}, {}},
      {"stopped while writing the patched file",
       [&] {
         leave_patched();
         game.write("BrawlhallaAir.swf", original);
         game.write("BrawlhallaAir.swf.tamberlune-tmp", patched.substr(0, 10));
       },
       original, {}, {}},
      {"stopped while writing steam_appid.txt",
       [&] {
         leave_patched();
         // The game file is still the patched one in this case, so the job has to restore it as
         // well as clear the temporary file.
         fs::rename(game / "steam_appid.txt", game / "steam_appid.txt.tamberlune-tmp");
       },
       original, {}, {}},
      {"the user's own files stay",
       [&] {
         game.write("BrawlhallaAir.swf", original);
         game.write("BrawlhallaAir.swf.bak", "the user's");
         in_backup("BrawlhallaAir.swf", original);
         // The copy of the original goes, but notes.txt keeps its folder alive, so both the folder
         // and the note are expected.
         in_backup("notes.txt", "the user's");
       },
       original, {"BrawlhallaAir.swf.bak"}, {"{}", "{}/notes.txt"}},
      {"a temporary file that is the only original left stays",
       [&] {
         // The pack makes the original's hash known. The game file is a mod and no backup exists,
         // so the temporary file with those bytes must survive, while the steam_appid.txt one
         // goes.
         const auto entry = test::pack_entry("steam", "11.00.40000", sha256_hex(original));
         data.write("packs/known.tlp", test::pack_bytes({entry}));
         game.write("BrawlhallaAir.swf", mod);
         game.write("BrawlhallaAir.swf.tamberlune-tmp", original);
         game.write("steam_appid.txt.tamberlune-tmp", "291550");
       },
       mod, {"BrawlhallaAir.swf.tamberlune-tmp"}, {}},
      {"a pending question keeps the whole backup",
       [&] {
         // Same kind of partial file as in the second case, yet it stays: the game file is neither
         // ours nor the original, so the user has to answer first and nothing is cleared.
         leave_patched();
         game.write("BrawlhallaAir.swf", mod);
         game.write("BrawlhallaAir.swf.tamberlune-tmp", "partial");
       },
       mod, {"BrawlhallaAir.swf.tamberlune-tmp", "steam_appid.txt"},
       {"{}", "{}/BrawlhallaAir.swf", "{}/state.conf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data / "backup");
    // The pack from one case would make the original's hash known to the next.
    fs::remove_all(data / "packs");
    for (const auto& name : listing(game.path())) {
      if (name != "steam_api64.dll") fs::remove(game / name);
    }
    work = make_work_state();
    c.setup();
    start();
    EXPECT_EQ(test::read_all(game / "BrawlhallaAir.swf"), c.game_file);
    std::vector<std::string> game_want = c.game_left;
    game_want.insert(game_want.end(), {"BrawlhallaAir.swf", "steam_api64.dll"});
    std::sort(game_want.begin(), game_want.end());
    EXPECT_EQ(listing(game.path()), game_want);
    std::vector<std::string> backup_want;
    // The pattern comes from the table, not from a literal, so fmt needs runtime() to accept it;
    // "{}/notes.txt" becomes the key followed by /notes.txt.
    for (const auto& name : c.backup_left) backup_want.push_back(fmt::format(fmt::runtime(name), key()));
    EXPECT_EQ(listing(data / "backup"), backup_want);
  }
}

// The engine is wanted when the client setting is exactly "engine", or when an engine is already
// built in the data folder, whatever the client.
TEST_F(Startup, WhenTheEngineIsWanted) {
  struct Case {
    const char* name;
    const char* client;  // nullptr: unset
    bool engine_built;
    bool wanted;
  };
  const Case cases[] = {
      {"normal client, no engine", "normal", false, false},
      {"engine client", "engine", false, true},
      {"normal client with an engine built here: keep it current", "normal", true, true},
      {"\"Engine\" is not the engine client", "Engine", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data / "engine");
    if (c.engine_built) {
      data.write("engine/bin/hl.exe", "hl");
      data.write("engine/bin/game-dx11.hl", "hl");
    }
    set_setting(settings, "client", c.client);
    set_setting(settings, "engine_dir", "/opt/my-engine");
    // Cleared so that a call recorded by the previous case cannot satisfy the check.
    engine_call.reset();
    start();
    ASSERT_TRUE(engine_call);
    EXPECT_EQ(engine_call->first, "/opt/my-engine");
    EXPECT_EQ(engine_call->second, c.wanted);
  }
}

TEST_F(Startup, NoManifestStillClearsTheFlagAndAMissingGameFolderFindsNothing) {
  https.reply(test::kStablePath, 404, "");
  set_setting(settings, "game_dir", (home / "nowhere").string());
  start();
  auto w = lock_work_state(work);
  EXPECT_TRUE(w->update_status && std::holds_alternative<UpdateStatus::Unavailable>(w->update_status->state));
  EXPECT_FALSE(w->chosen_install);
  // Known with no install chosen means the search ran and found nothing, as opposed to not having
  // run yet.
  EXPECT_TRUE(w->installs_known);
  EXPECT_FALSE(w->packs_updating);
  EXPECT_TRUE(engine_call);
}

TEST_F(Startup, ARestartEndsTheJobBeforeTheEngineAndTheFlag) {
  const std::string new_launcher = "the new launcher";
  Manifest m;
  // The hash is taken from the same bytes that are served, so the download matches its manifest
  // entry.
  m.launcher = LauncherRelease{"1.0.19", "tamberlune-1.0.19.exe", sha256_hex(new_launcher), "", ""};
  serve(m);
  serve_file("tamberlune-1.0.19.exe", new_launcher);
  data.write("bin/tamberlune.exe", "the running launcher");
  shooks.update.replaces_executable = true;
  start();
  EXPECT_EQ(ended_with, 0);
  EXPECT_TRUE(started);
  EXPECT_FALSE(engine_call);
  auto w = lock_work_state(work);
  // The job ends at the restart and never reaches the step that clears the flag, so it stays set
  // in this process.
  EXPECT_TRUE(w->packs_updating);
}

}  // namespace
}  // namespace tl

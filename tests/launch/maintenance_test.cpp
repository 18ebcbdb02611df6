/*
 * Runs the maintenance jobs (undoing the patch, restoring or keeping a game file, clearing the
 * window preferences) against a throwaway game folder, then checks the files on disk and what the
 * jobs leave in the shared work state. A test typically starts a job through the fixture's run(),
 * which waits for maintenance_busy to drop, then takes the notice or modal message out of the
 * state. A copied helper program under a made-up executable name stands in for the running game.
 * The last test needs no fixture and checks only the wording of inspection notices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "game/detection.h"
#include "launch/maintenance.h"
#include "patcher/backup.h"
#include "platform/process.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Maintenance : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device rd;
    // The number, 0 to 999999, keeps a real game or another test run from being taken for this
    // test's process.
    game_name = "BhMaint" + std::to_string(rd() % 1000000) + ".exe";
    env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("TAMBERLUNE_GAME_EXE", game_name);
    original = test::game_cws("11.00.36258", "o");
    dir.write("game/BrawlhallaAir.swf", original);
    install = GameInstall{dir / "game", std::nullopt, false, false};
    work = make_work_state();
  }
  void TearDown() override {
    std::ofstream((dir / "quit").string());
    if (game) (void)game->wait();
  }
  void run_game() {
    fs::path exe = dir / game_name;
    fs::copy_file(TAMBERLUNE_TEST_HELPER, exe, fs::copy_options::overwrite_existing);
    ProcessSpec req;
    req.program = exe;
    req.args = {"waitfile", (dir / "quit").string(), "30000"};
    auto started = start_process(req);
    ASSERT_TRUE(started) << started.error();
    game = std::move(*started);
    // A started process may not show up in the process list at once, so this polls for about two
    // seconds (400 times 5 ms). A failed ASSERT here leaves only run_game, not the calling test.
    for (int i = 0; i < 400 && !is_game_running(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(is_game_running());
  }
  // Runs a job as the window would and waits for its end.
  template <class Job>
  void run(Job job) {
    ASSERT_TRUE(start_maintenance_job(work, job));
    for (int i = 0; i < 2000; ++i) {
      {
        // The inner block releases the lock before the sleep; holding it would keep the job from
        // reaching the state and ending.
        auto w = lock_work_state(work);
        if (!w->maintenance_busy) return;
      }
      std::this_thread::sleep_for(2ms);
    }
    FAIL() << "the job never ended";
  }
  // Takes the text out under the lock, so that a later check sees what a later job left and not an
  // old notice.
  std::optional<std::string> notice() {
    auto w = lock_work_state(work);
    return take(w->notice);
  }
  std::optional<ModalMessage> modal() {
    auto w = lock_work_state(work);
    return take(w->modal_message);
  }

  // Members are destroyed in reverse order: the process handle goes first and the folder with the
  // game files last.
  test::TempDir dir;
  test::EnvGuard env;
  std::string game_name, original;
  GameInstall install;
  WorkStateRef work;
  std::optional<Process> game;
};

TEST_F(Maintenance, OneAtATime) {
  std::atomic<bool> go{false};
  // The job spins until go is set, so it is certain to be active when the second start is tried. A
  // job has to call end_maintenance itself, under the lock, to let the next one in.
  ASSERT_TRUE(start_maintenance_job(work, [&go, w = work] {
    while (!go) std::this_thread::sleep_for(1ms);
    auto l = lock_work_state(w);
    end_maintenance(*l);
  }));
  EXPECT_FALSE(start_maintenance_job(work, [] { ADD_FAILURE() << "a second job ran"; }));
  go = true;
  // Once the first has ended the next is admitted. (This job holds its own
  // reference: it may outlive the test.)
  bool admitted = false;
  for (int i = 0; i < 1000 && !admitted; ++i) {
    admitted = start_maintenance_job(work, [w = work] {
      auto l = lock_work_state(w);
      end_maintenance(*l);
    });
    if (!admitted) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(admitted);
}

// The steps build on each other: the patch and backup left by one case are the starting point of
// the next.
TEST_F(Maintenance, RevertOutcomes) {
  run([&] { revert_game_job(install, work, Repaint(), true); });
  EXPECT_EQ(notice(), "Nada a desfazer: o Tamberlune não mudou nenhum arquivo.");

  ASSERT_TRUE(write_patched_game_file(install.folder, original, "patched", "snap"));
  run([&] { revert_game_job(install, work, Repaint(), true); });
  EXPECT_EQ(notice(), "Pronto: o jogo voltou ao que era antes do Tamberlune.");
  EXPECT_EQ(test::read_all(install.folder / "BrawlhallaAir.swf"), original);

  // A file of another tool: nothing touched, the question goes to the window.
  ASSERT_TRUE(write_patched_game_file(install.folder, original, "patched", "snap"));
  dir.write("game/BrawlhallaAir.swf", "someone else's mod");
  run([&] { revert_game_job(install, work, Repaint(), true); });
  EXPECT_EQ(notice(), std::nullopt);
  {
    auto w = lock_work_state(work);
    // The file now matches neither the original nor the patched bytes, so the job leaves a
    // question for the window in classic_launch and no notice.
    ASSERT_TRUE(w->classic_launch);
    EXPECT_EQ(w->classic_launch->install, install);
  }
  EXPECT_EQ(test::read_all(install.folder / "BrawlhallaAir.swf"), "someone else's mod");

  // The backup copy damaged: the restore fails in a dialog.
  dir.write("game/BrawlhallaAir.swf", "patched");
  // The game file holds the patched bytes again, so the job gets as far as the restore and meets
  // the damaged copy there. The backup sits under TAMBERLUNE_DATA, in a folder named by
  // backup_dir.
  dir.write("data/backup/" + backup_dir(install.folder).filename().string() + "/BrawlhallaAir.swf", "damaged");
  run([&] { revert_game_job(install, work, Repaint(), true); });
  auto m = modal();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "Não deu pra restaurar");
}

TEST_F(Maintenance, RestoreAnsweredWhileTheGameRunsAsksAgain) {
  ClassicLaunchQuestion q{install, "abc"};
  run_game();
  run([&] { restore_previous_game_file_job(q, true, work, Repaint(), true); });
  EXPECT_EQ(notice(), "Feche o jogo primeiro.");
  auto w = lock_work_state(work);
  // The answer is not lost: the same question is back in the state, ready to be asked again.
  EXPECT_EQ(w->classic_launch, q);
}

// The second argument is the player's answer: true restores the backup, false keeps the current
// file.
TEST_F(Maintenance, RestoreOrKeep) {
  ClassicLaunchQuestion q{install, "abc"};
  run([&] { restore_previous_game_file_job(q, true, work, Repaint(), true); });
  auto m = modal();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "Não há cópia de segurança.");

  ASSERT_TRUE(write_patched_game_file(install.folder, original, "patched", "snap"));
  dir.write("game/BrawlhallaAir.swf", "game updated by another tool");
  // Unlike the plain revert, an explicit yes overwrites a file that another tool has changed.
  run([&] { restore_previous_game_file_job(q, true, work, Repaint(), true); });
  EXPECT_EQ(notice(), "Pronto: voltou o arquivo de antes do Tamberlune.");
  EXPECT_EQ(test::read_all(install.folder / "BrawlhallaAir.swf"), original);

  ASSERT_TRUE(write_patched_game_file(install.folder, original, "patched", "snap"));
  dir.write("game/BrawlhallaAir.swf", "keep this one");
  run([&] { restore_previous_game_file_job(q, false, work, Repaint(), true); });
  EXPECT_EQ(notice(), "Ok: ficou o arquivo atual.");
  EXPECT_EQ(test::read_all(install.folder / "BrawlhallaAir.swf"), "keep this one");
  // Keeping the file also drops the backup record.
  EXPECT_FALSE(read_backup_state(install.folder));
}

TEST_F(Maintenance, WindowFix) {
  auto prefs = dir / "roaming" / "BrawlhallaAir" / "Local Store";
  auto make_prefs = [&] {
    dir.write("roaming/BrawlhallaAir/Local Store/prefs.xml", "<p/>");
    dir.write("roaming/BrawlhallaAir/Local Store/other.dat", "o");
  };
  make_prefs();

  // A single file: only it goes; the backup holds everything.
  WindowFixRequest one{prefs, prefs / "prefs.xml", prefs.parent_path() / "Local Store.bak-1", ""};
  run([&] { fix_game_window_job(one, work, Repaint(), true); });
  EXPECT_FALSE(fs::exists(prefs / "prefs.xml"));
  EXPECT_TRUE(fs::exists(prefs / "other.dat"));
  EXPECT_EQ(test::read_all(one.backup_folder / "prefs.xml"), "<p/>");
  // rfind with position 0 tests for a prefix; the rest of the notice varies.
  EXPECT_EQ(notice()->rfind("Pronto. Backup: ", 0), 0u);

  // The same backup name again: nothing copied or deleted, the dialog names it.
  make_prefs();
  run([&] { fix_game_window_job(one, work, Repaint(), true); });
  auto m = modal();
  ASSERT_TRUE(m);
  EXPECT_NE(m->text.find("Local Store.bak-1"), std::string::npos);
  EXPECT_TRUE(fs::exists(prefs / "prefs.xml"));

  // The game starts during the copy: the backup stays, nothing is deleted.
  WindowFixRequest whole{prefs, prefs, prefs.parent_path() / "Local Store.bak-2", ""};
  // The hook runs after the copy and before the deletion, which makes the job's second look at the
  // running game testable.
  set_after_window_backup_hook([&] { run_game(); });
  run([&] { fix_game_window_job(whole, work, Repaint(), true); });
  // The hook captures this fixture, so it must not stay set beyond the test.
  set_after_window_backup_hook(nullptr);
  EXPECT_EQ(notice(), "O jogo abriu durante o backup. Nada foi apagado; feche o jogo e tente de novo.");
  EXPECT_TRUE(fs::exists(prefs / "prefs.xml"));
  EXPECT_TRUE(fs::exists(whole.backup_folder / "prefs.xml"));

  // With the game running, nothing at all.
  WindowFixRequest third{prefs, prefs, prefs.parent_path() / "Local Store.bak-3", ""};
  // The game started by the hook still runs, as its quit file is written only in TearDown. The
  // missing backup folder shows that the check comes before the copy.
  run([&] { fix_game_window_job(third, work, Repaint(), true); });
  EXPECT_EQ(notice(), "Feche o jogo primeiro.");
  EXPECT_FALSE(fs::exists(third.backup_folder));
}

TEST_F(Maintenance, WindowFixWholeFolderAndMissingFolder) {
  auto prefs = dir / "Local Store";
  dir.write("Local Store/a", "a");
  // Folder and deletion target are the same path here, so the folder itself disappears, not just
  // its contents.
  WindowFixRequest whole{prefs, prefs, dir / "Local Store.bak-9", ""};
  run([&] { fix_game_window_job(whole, work, Repaint(), true); });
  EXPECT_FALSE(fs::exists(prefs));
  EXPECT_EQ(test::read_all(whole.backup_folder / "a"), "a");
  notice();
  // A fresh backup name rules out the refusal for a name already in use, leaving the missing
  // folder as the only cause.
  whole.backup_folder = dir / "Local Store.bak-10";
  run([&] { fix_game_window_job(whole, work, Repaint(), true); });
  EXPECT_EQ(notice(), "A pasta de preferências já não existe: abra o jogo pelo Normal pra ele recriar.");
}

TEST(MaintenanceNotices, ReinspectionVerdicts) {
  struct Case {
    SwfInspection in;
    const char* want;
  };
  // The notice shortens the hash to its first 12 characters: 0123456789abcdef becomes
  // 0123456789ab.
  const Case cases[] = {
      {{"0123456789abcdef", "11.0", "snap", true, true, false}, "Jogo 11.0 com o patch do Tamberlune (snap). O original está guardado."},
      {{"0123456789abcdef", "11.0", std::nullopt, true, true, false}, "Jogo 11.0 original (hash 0123456789ab), conferido. Pronto pros patches."},
      {{"x", "11.0", std::nullopt, false, false, true}, "Jogo 11.0: o arquivo principal tem outro mod."},
      {{"x", "", std::nullopt, false, true, false}, "Jogo ?: versão sem patch do Tamberlune ainda."},
  };
  for (const auto& c : cases) EXPECT_EQ(inspection_notice(c.in), c.want);
}

}  // namespace
}  // namespace tl

/*
 * Checks how a reset of the Normal client's window preferences is prepared, from naming the backup
 * to choosing what to delete. The first tests feed the helpers made-up paths and times and need no
 * disk. The fixture tests then call prepare_window_fix on a temp folder: it either leaves a toast
 * and no request, or fills app.window_fix_request for a later job. Preparing does not create the
 * backup folder, so the last test makes it itself.
 */
#include "app/play/window_fix.h"

#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The stamp is in UTC, so these values hold in whichever time zone the tests run. It stops at
// whole seconds, which is why two requests can ask for the same backup name.
TEST(WindowFix, UtcStamp) {
  EXPECT_EQ(utc_stamp(0), "19700101-000000");
  EXPECT_EQ(utc_stamp(1738367999), "20250131-235959");  // the last second of January 2025
  EXPECT_EQ(utc_stamp(951782400), "20000229-000000");   // a leap day
}

TEST(WindowFix, BackupNameSkipsTakenOnes) {
  const fs::path prefs = fs::path("/a/BrawlhallaAir") / "Local Store";
  std::set<fs::path> taken;
  // The existence check is passed in, so taken names can be simulated with a set.
  auto exists = [&](const fs::path& p) { return taken.count(p) > 0; };
  EXPECT_EQ(window_fix_backup_folder(prefs, "20250131-235959", exists),
            fs::path("/a/BrawlhallaAir") / "Local Store.bak-20250131-235959");
  taken.insert(fs::path("/a/BrawlhallaAir") / "Local Store.bak-20250131-235959");
  taken.insert(fs::path("/a/BrawlhallaAir") / "Local Store.bak-20250131-235959-2");
  // Numbering starts at 2: with the plain name and "-2" both taken, the next free one is "-3".
  EXPECT_EQ(window_fix_backup_folder(prefs, "20250131-235959", exists),
            fs::path("/a/BrawlhallaAir") / "Local Store.bak-20250131-235959-3");
}

TEST(WindowFix, TargetIsTheOneWindowFileElseTheFolder) {
  const fs::path prefs = "/p";
  const std::string kShort = "Só as preferências de janela/tamanho do cliente Normal voltam ao padrão.";
  struct Case {
    const char* name;
    std::vector<fs::path> files;
    fs::path target;
  };
  // The first case shows that the match ignores case and that both parts count: controls.sol has
  // the extension but not the word, window.txt the word but not the extension. Two matches are as
  // ambiguous as none, so the target becomes the whole folder.
  const Case cases[] = {
      {"one window file, in capitals", {"/p/a/MainWindow.SOL", "/p/controls.sol", "/p/window.txt"},
       "/p/a/MainWindow.SOL"},
      {"two window files", {"/p/window.sol", "/p/screenSize.sol"}, prefs},
      {"none", {"/p/controls.sol"}, prefs},
      {"empty folder", {}, prefs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixRequest r = window_fix_request_for(prefs, c.files, "/b");
    EXPECT_EQ(r.delete_target, c.target);
    EXPECT_EQ(r.prefs_folder, prefs);
    EXPECT_EQ(r.backup_folder, fs::path("/b"));
    // The short note must appear exactly when a single file is the target; it would be untrue if
    // the whole folder went.
    EXPECT_EQ(r.note == kShort, c.target != prefs);
  }
  for (const char* name : {"video.sol", "x_Monitor_y.Sol", "display.sol", "resolution.sol"})
    EXPECT_TRUE(is_window_pref_file(name)) << name;
  for (const char* name : {"window.so", "controls.sol", "windowsol"}) EXPECT_FALSE(is_window_pref_file(name)) << name;
}

class PrepareWindowFix : public ::testing::Test {
protected:
  void SetUp() override {
    // APPDATA points into the temp folder, so the lookup cannot reach the real preferences of
    // whoever runs the tests.
    env.set("APPDATA", (dir / "roaming").string()).set("TAMBERLUNE_GAME_EXE", "tl-no-such-game.exe");
    app.snapshot.selected_install = GameInstall{dir / "game", std::nullopt, false, false};
  }
  std::string toast() const { return app.toast ? app.toast->text : ""; }
  fs::path prefs() const { return dir / "roaming" / "BrawlhallaAir" / "Local Store"; }
  // Members are destroyed in reverse order, so the folder outlives the guard and the app that
  // refer to it.
  test::TempDir dir;
  test::EnvGuard env;
  App app;
};

TEST_F(PrepareWindowFix, RefusalsAreToasts) {
  // The preferences folder does not exist yet, so this first refusal names the path that was
  // searched.
  prepare_window_fix(app, 1);
  EXPECT_EQ(toast(), "Não achei a pasta de preferências do cliente Normal em " + prefs().string() +
                         ". Abra o jogo pelo Normal uma vez e tente de novo.");
  dir.write("roaming/BrawlhallaAir/Local Store/window.sol", "w");
  // A launch still waiting for the game counts as the game being open, although no process was
  // started.
  app.snapshot.launch = LaunchProgress{{"a"}, LaunchProgress::WaitingForGame{}, 0, false};
  prepare_window_fix(app, 1);
  EXPECT_EQ(toast(), "Feche o jogo primeiro.");
  app.snapshot.launch->stage = LaunchProgress::Failed{"x", false};  // over: no longer under way
  app.snapshot.selected_install.reset();
  prepare_window_fix(app, 1);
  EXPECT_EQ(toast(), "Não achei o jogo. Escolha a pasta em Opções.");
  EXPECT_FALSE(app.window_fix_request);
  // The one entry is "Local Store" itself; a backup folder would be a second.
  EXPECT_EQ(std::distance(fs::directory_iterator(prefs().parent_path()), fs::directory_iterator()), 1)
      << "nothing on disk changes";
}

TEST_F(PrepareWindowFix, TwoClicksInOneSecondGetTwoBackupNames) {
  dir.write("roaming/BrawlhallaAir/Local Store/deep/gameWindow.sol", "w");
  dir.write("roaming/BrawlhallaAir/Local Store/controls.sol", "c");
  prepare_window_fix(app, 1);
  ASSERT_TRUE(app.window_fix_request);
  EXPECT_EQ(app.window_fix_request->delete_target, prefs() / "deep" / "gameWindow.sol");
  const fs::path first = app.window_fix_request->backup_folder;
  EXPECT_EQ(first.parent_path(), prefs().parent_path());
  // rfind with position 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(first.filename().string().rfind("Local Store.bak-", 0), 0u);
  // The job would make it; then a second request within the same second.
  fs::create_directories(first);
  prepare_window_fix(app, 1);
  const fs::path second = app.window_fix_request->backup_folder;
  // The stamp has a fixed width, so equal lengths mean that the second name has no "-2". The clock
  // then ticked between the calls, and there was no clash to test.
  if (second.string().size() == first.string().size()) GTEST_SKIP() << "the clock moved on to the next second";
  EXPECT_EQ(second, fs::path(first.string() + "-2"));
}

}  // namespace
}  // namespace tl

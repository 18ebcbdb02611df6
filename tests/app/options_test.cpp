// The options page's pieces that do not need a window: the tools' usage
// text, the folder jobs after their dialog (their change reaches the
// window's list through WorkState, so no later save writes the old folder
// back), and the start-with-system switch showing what the system holds.
#include <gtest/gtest.h>

#include "app/pages/options_page.h"
#include "app/frame/snapshot.h"
#include "core/paths.h"
#include "core/settings.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(Options, ToolsUsageText) {
  struct Case {
    std::optional<std::uint64_t> bytes;
    const char* text;
  };
  for (const Case& c : {Case{std::nullopt, "0 MB"}, Case{0, "0 MB"}, Case{524287, "0 MB"}, Case{524288, "1 MB"},
                        Case{1048576, "1 MB"}, Case{1572863, "1 MB"}, Case{1572864, "2 MB"},
                        Case{UINT64_MAX, "17592186044416 MB"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tools_usage_text(c.bytes), c.text);
  }
}

class FolderJobs : public ::testing::Test {
protected:
  void SetUp() override {
    env.set("TAMBERLUNE_CONF", (dir / "launcher.conf").string());
    env.set("TAMBERLUNE_DATA", (dir / "data").string());
  }
  // What one frame does with the WorkState afterwards: take the changes,
  // apply them to the window's list, save it.
  FrameExchange frame(Settings& window_list) {
    FrameExchange x;
    {
      auto w = lock_work_state(work);
      x = exchange_work_state(*w, true);
    }
    if (apply_settings_changes(window_list, x.settings_changes)) save_settings(window_list);
    return x;
  }
  test::TempDir dir;
  test::EnvGuard env;
  WorkStateRef work = make_work_state();
};

TEST_F(FolderJobs, ANewGameFolderSurvivesTheWindowsNextSave) {
  dir.write("Jogos/Brawlhalla/BrawlhallaAir.swf", test::game_cws("11.00.40000", "original"));
  dir.write("Jogos/Brawlhalla/steam_api64.dll", "dll");
  Settings window_list;
  set_setting(window_list, "game_dir", "/antiga");
  set_setting(window_list, "snap", "1");
  save_settings(window_list);

  apply_game_folder(dir / "Jogos", work, Repaint{});
  // An option changed in the window while the dialog was open.
  set_setting(window_list, "snap", "0");
  const FrameExchange x = frame(window_list);
  EXPECT_EQ(x.notice, "Jogo encontrado (Steam).");
  ASSERT_TRUE(x.snapshot.selected_install);
  EXPECT_EQ(x.snapshot.selected_install->folder, dir / "Jogos" / "Brawlhalla");
  const auto* inspected = std::get_if<SwfInspection>(&x.snapshot.game_file);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(inspected->build, "11.00.40000");

  // The theme save, or any option, writes the window's list again later.
  set_setting(window_list, "skin", "Lua");
  save_settings(window_list);
  const Settings on_disk = load_settings();
  EXPECT_EQ(get_setting(on_disk, "game_dir"), path_text(dir / "Jogos" / "Brawlhalla"));
  EXPECT_EQ(get_setting(on_disk, "snap"), "0");
  EXPECT_EQ(get_setting(on_disk, "skin"), "Lua");
  EXPECT_TRUE(frame(window_list).settings_changes.empty());  // taken once
}

TEST_F(FolderJobs, AFolderWithoutTheGameChangesNothing) {
  fs::create_directories(dir / "vazia");
  apply_game_folder(dir / "vazia", work, Repaint{});
  Settings window_list;
  const FrameExchange x = frame(window_list);
  EXPECT_TRUE(x.settings_changes.empty());
  ASSERT_TRUE(x.snapshot.modal_message);
  EXPECT_EQ(x.snapshot.modal_message->title, "Essa pasta não tem o jogo");
  EXPECT_FALSE(x.notice);
  EXPECT_FALSE(fs::exists(dir / "launcher.conf"));
}

TEST_F(FolderJobs, EngineFolderTakesTheFirstCandidateThatHoldsIt) {
  struct Case {
    const char* layout;  // where bin/ lies under the chosen folder
    const char* stored;  // the engine_dir written, relative; null: none
  };
  const Case cases[] = {{"", ""}, {"runtime/", "runtime"}, {"engine/", "engine"}, {"outra/", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    test::TempDir d;
    dir.write(std::string("x/") + d.path().filename().string() + "/" + c.layout + "bin/hl.exe", "hl");
    dir.write(std::string("x/") + d.path().filename().string() + "/" + c.layout + "bin/game-dx11.hl", "hl");
    const fs::path chosen = dir / "x" / d.path().filename();
    apply_engine_folder(chosen, work, Repaint{});
    Settings window_list;
    const FrameExchange x = frame(window_list);
    if (!c.stored) {
      EXPECT_TRUE(x.settings_changes.empty());
      ASSERT_TRUE(x.snapshot.modal_message);
      EXPECT_EQ(x.snapshot.modal_message->title, "Essa pasta não tem a engine");
      lock_work_state(work)->modal_message.reset();
      continue;
    }
    const fs::path want = std::string(c.stored).empty() ? chosen : chosen / c.stored;
    EXPECT_EQ(get_setting(window_list, "engine_dir"), path_text(want));
    EXPECT_EQ(x.notice, "Engine encontrada.");
    ASSERT_TRUE(x.snapshot.engine_info);
    EXPECT_EQ(x.snapshot.engine_info->bin, want / "bin");
  }
}

// The switch registers this test program; it reads LIGADO only while the
// entry is there, and switching off takes it away.
TEST(StartWithSystem, SwitchShowsWhatTheSystemHolds) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  env.set("HOME", (dir / "home").string());
  (void)switch_start_with_system(true);  // nothing left from an earlier run (the Windows registry is shared)
  EXPECT_FALSE(start_with_system_active());
  AutostartResult on = switch_start_with_system(false);
  EXPECT_TRUE(on.on);
  EXPECT_FALSE(on.error);
  EXPECT_TRUE(start_with_system_active());
  AutostartResult off = switch_start_with_system(true);
  EXPECT_FALSE(off.on);
  EXPECT_FALSE(off.error);
  EXPECT_FALSE(start_with_system_active());
}

}  // namespace
}  // namespace tl

/*
 * Runs play page actions through apply_play_actions and settle_play_page, then compares what they
 * leave behind: the flags in app.play, the text of launcher.conf, the typed size fields and the
 * toast or message. The fixture supplies the App, the Gui, the temporary folder and the readers
 * conf() and toast(). Build progress is read from app.snapshot, so a test sets it before acting,
 * while messages are looked up in the locked WorkState. Rows share one App, so settings, file and
 * flags are put back before each.
 */
#include "app/play/play_actions.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/gui.h"
#include "app/play/play_options.h"
#include "app/app_actions_fixture.h"

namespace tl {
namespace {

namespace pa = play_action;

// The play page's actions against a real App, settings file and WorkState.
class PlayActionsTest : public test::AppActionsTest {};

TEST_F(PlayActionsTest, EachActionChangesAndSavesItsSetting) {
  // An empty conf_has means the file must not exist at all, and an empty toast means none may be
  // shown. The six flags are listed in full for each row, so an action that also changes a setting
  // it shouldn't is caught.
  struct Case {
    const char* name;
    PlayAction action;
    BuildProgress build;
    const char* conf_has;  // a line of the saved launcher.conf
    const char* toast;
    bool official, steam, engine, snap, perf, easy;  // the App's flags afterwards
  };
  // Starting from: not official, Steam, NORMAL client, snap on, perf on, easy off.
  const Case cases[] = {
      {"LIMPO", pa::PickMode{true}, {}, "official=1\n", "", true, true, false, true, true, false},
      {"Ubisoft chip", pa::PickStore{false}, {}, "store=ubisoft\n", "", false, false, false, true, true, false},
      {"ENGINE while it builds", pa::PickClient{true}, {BuildProgress::Running{}}, "client=engine\n", "", false, true,
       true, true, true, false},
      {"ENGINE not yet offered", pa::PickClient{true}, {BuildProgress::Unavailable{}}, "",
       "Engine nova: chega numa próxima atualização.", false, true, false, true, true, false},
      {"NORMAL switch: snap", pa::Flip{pa::Flag::snap}, {}, "snap=0\n", "", false, true, false, false, true, false},
      {"NORMAL switch: perf", pa::Flip{pa::Flag::perf}, {}, "perf=0\n", "", false, true, false, true, false, false},
      {"ENGINE switch: snap", pa::Flip{pa::Flag::snap, true}, {}, "snap=0\n",
       "Snap dash desligado. Vale na próxima vez que a engine abrir.", false, true, false, false, true, false},
      {"ENGINE switch: easy", pa::Flip{pa::Flag::snap_easy, true}, {}, "snap_easy=1\n",
       "Snap dash fácil: janela maior pra acertar. Só com quem também escolheu o fácil.", false, true, false, true,
       true, true},
      {"renderer stepper", pa::Step{pa::Stepper::renderer, 1}, {}, "engine_renderer=vulkan\n",
       "Renderizador: Vulkan (pelo DXVK, baixado na primeira vez). Se o Vulkan falhar, abre com DirectX 11. Vale na "
       "próxima vez que a engine abrir.",
       false, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file and the settings in memory are both cleared; a line kept from an earlier row could
    // otherwise satisfy the search below.
    std::filesystem::remove(dir / "launcher.conf");
    app.settings = {};
    app.toast.reset();
    // The starting point for the expected flags. For instance, the row that flips perf expects
    // false because it starts at true here.
    app.play.official = false, app.play.want_steam = true, app.play.engine_client = false;
    app.play.snap = true, app.play.perf = true, app.play.snap_easy = false;
    // Has to come before the action, because picking ENGINE depends on it: while the build runs
    // the choice is saved, but with Unavailable it is refused with a toast and nothing is written.
    app.snapshot.build_progress = c.build;
    apply_play_actions(app, gui, 0, {c.action});
    EXPECT_EQ(app.play.official, c.official);
    EXPECT_EQ(app.play.want_steam, c.steam);
    EXPECT_EQ(app.play.engine_client, c.engine);
    EXPECT_EQ(app.play.snap, c.snap);
    EXPECT_EQ(app.play.perf, c.perf);
    EXPECT_EQ(app.play.snap_easy, c.easy);
    // The search looks for one line within the file, so other lines may be there too. The file's
    // text is printed on failure.
    if (*c.conf_has) {
      EXPECT_NE(conf().find(c.conf_has), std::string::npos) << conf();
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "launcher.conf")) << "nothing saved";
    }
    EXPECT_EQ(toast(), c.toast);
  }
}

TEST_F(PlayActionsTest, TheTypedSizeIsWrittenOrTheFieldsReset) {
  struct Case {
    const char *width, *height;
    const char* conf_has;  // empty: nothing saved
    const char *want_width, *want_height;
  };
  const Case cases[] = {
      {"1600", "1200", "engine_res_custom=1600x1200\n", "1600", "1200"},
      {"100", "1200", "", "1280", "960"},  // refused: the stored size comes back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::filesystem::remove(dir / "launcher.conf");
    app.settings = {};
    // The stored size differs from both typed ones. The valid 1600x1200 therefore counts as a
    // change and is written, and the refused width of 100 shows the fields going back to 1280 and
    // 960.
    set_setting_text(app.settings, "engine_res_custom", "1280x960");
    app.res_width_text = c.width;
    app.res_height_text = c.height;
    // Both fields are judged together: a height of 1200 is valid by itself, yet it is reset too
    // when the width is refused.
    apply_play_actions(app, gui, 0, {pa::CommitCustom{}});
    EXPECT_EQ(app.res_width_text, c.want_width);
    EXPECT_EQ(app.res_height_text, c.want_height);
    if (*c.conf_has) {
      EXPECT_NE(conf().find(c.conf_has), std::string::npos) << conf();
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "launcher.conf"));
    }
  }
}

TEST_F(PlayActionsTest, AnUnsupportedEngineSendsTheClientBackToNormal) {
  // The client is already on ENGINE when the build turns out to be unsupported, so no click is
  // involved; settle_play_page has to make the correction itself.
  app.play.engine_client = true;
  app.snapshot.build_progress = {BuildProgress::NotSupported{}};
  settle_play_page(app, gui, 0);
  EXPECT_FALSE(app.play.engine_client);
  // The return to NORMAL is saved as well as applied in memory, so the file and the flag agree.
  EXPECT_NE(conf().find("client=normal\n"), std::string::npos) << conf();
  EXPECT_EQ(lock_work_state(app.work)->modal_message, engine_not_supported_message());
}

TEST_F(PlayActionsTest, NotSupportedEngineIsRefusedWithTheMessage) {
  app.snapshot.build_progress = {BuildProgress::NotSupported{}};
  apply_play_actions(app, gui, 0, {pa::PickClient{true}});
  EXPECT_FALSE(app.play.engine_client);
  EXPECT_EQ(lock_work_state(app.work)->modal_message, engine_not_supported_message());
  // Here the client never left NORMAL, so there is nothing to save; the test above starts on
  // ENGINE and does expect a write.
  EXPECT_FALSE(std::filesystem::exists(dir / "launcher.conf"));
}

}  // namespace
}  // namespace tl

// The options page's clicks against a real App, settings file and
// WorkState: what each one saves, toasts and leaves armed. Only the paths
// that end before a job starts are here (a job opens a folder dialog or
// touches the game).
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/gui.h"
#include "app/pages/options_page.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace oa = options_action;

TEST(OptionsActions, EachClickSavesToastsOrArms) {
  struct Case {
    const char* name;
    OptionsAction action;
    bool armed, install, busy, building;  // before: RESTAURAR armed, a game found, a launch under way, a build
    const char* conf_has;                 // a line of the saved launcher.conf; "" when nothing is written
    const char* toast;
    bool armed_after;
  };
  const Case cases[] = {
      {"close mode", oa::PickCloseMode{CloseMode::stay_open}, false, false, false, false, "close_mode=2\n", "", false},
      {"beta channel", oa::PickChannel{true}, false, false, false, false, "beta=1\n",
       "Vale a partir da próxima vez que abrir o launcher.", false},
      {"console switch", oa::FlipConsole{}, false, false, false, false, "engine_console=1\n", "", false},
      {"reports switch", oa::FlipReports{}, false, false, false, false, "relatorios_auto=0\n", "", false},
      {"tools while building", oa::CleanTools{}, false, false, false, true, "",
       "Espere a engine terminar de ser preparada (ou cancele).", false},
      {"tools with nothing", oa::CleanTools{}, false, false, false, false, "", "Não tem nada pra apagar.", false},
      {"verify without a game", oa::Verify{}, false, false, false, false, "",
       "Não achei o jogo. Escolha a pasta acima.", false},
      {"restore arms", oa::Restore{}, false, true, false, false, "", "", true},
      {"restore without a game", oa::Restore{}, true, false, false, false, "", "Não achei o jogo.", false},
      {"restore while playing", oa::Restore{}, true, true, true, false, "", "Feche o jogo primeiro.", false},
      {"folder while playing", oa::ChangeFolder{false}, false, true, true, false, "", "", false},
      {"engine folder while playing", oa::ChangeFolder{true}, false, true, true, false, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::EnvGuard env;
    env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("TAMBERLUNE_CONF", (dir / "launcher.conf").string());
    App app;
    app.work = make_work_state();
    Gui gui{nullptr, Repaint()};
    app.revert_confirm = c.armed;
    if (c.install) app.snapshot.selected_install = GameInstall{dir.path() / "game"};
    if (c.busy) app.snapshot.launch = LaunchProgress{{"a"}, LaunchProgress::GameRunning{}, 0, false};
    if (c.building) app.snapshot.build_progress = {BuildProgress::Running{}};

    apply_options_actions(app, gui, 0, {c.action});

    const std::string conf = test::read_all(dir / "launcher.conf");
    if (*c.conf_has) {
      EXPECT_NE(conf.find(c.conf_has), std::string::npos) << conf;
    } else {
      EXPECT_EQ(conf, "");
    }
    EXPECT_EQ(app.toast ? app.toast->text : "", c.toast);
    EXPECT_EQ(app.revert_confirm, c.armed_after);
    EXPECT_FALSE(app.report_form);
  }
}

// A colour marks the theme for the frame's save and writes nothing itself.
TEST(OptionsActions, AColourWaitsForTheFramesSave) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("TAMBERLUNE_CONF", (dir / "launcher.conf").string());
  App app;
  app.work = make_work_state();
  Gui gui{nullptr, Repaint()};
  const Color red{0xE0, 0x30, 0x30, 0xFF};
  apply_options_actions(app, gui, 0, {oa::PickColour{"LIVRE", red}});
  EXPECT_EQ(app.skin, "LIVRE");
  EXPECT_EQ(app.color, red);
  EXPECT_TRUE(app.theme_dirty);
  EXPECT_FALSE(std::filesystem::exists(dir / "launcher.conf"));
}

}  // namespace
}  // namespace tl

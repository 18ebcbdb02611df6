// What the effects page does with the clicks its tabs return: a real App,
// the engine storage in a temp folder and a real local server that records
// what the started jobs ask.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/effects/effect_editor.h"
#include "app/effects/effects_page.h"
#include "efeitos/effect_file.h"
#include "engine/folders.h"
#include "support/env_guard.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace ea = effects_action;

// Each test hands action values straight to apply_effects_action or apply_effect_editor_action, as
// a click on a tab would, and then reads the outcome from app.effects, the toast, the storage
// folder or the requests the local server saw. The link joins the page's shared state to the HTTPS
// server's address, so started jobs land there. Members are destroyed in reverse order: app goes
// first, while the servers, the environment guard and the temp folder it relies on still stand.
class EffectsActions : public ::testing::Test {
protected:
  EffectsActions() {
    vars.set("TAMBERLUNE_DATA", (dir.path() / "data").string());
    test::use_local_servers(https, http);
    // The data variable has to be set before engine_storage_dir() is asked, or the folder would be
    // made outside the temp folder.
    fs::create_directories(engine_storage_dir());
    link = {app.effects.shared, Repaint{}, https.base()};
  }
  std::string toast() const { return app.toast ? app.toast->text : ""; }
  bool asked(std::string_view path) const { return https.wait_for_request(path); }

  test::TempDir dir;
  test::EnvGuard vars;
  test::LocalServer https{test::LocalServer::Kind::Https};
  test::LocalServer http;
  EffectsLink link;
  App app;
};

TEST_F(EffectsActions, RowButtonsWithoutAnAccount) {
  EffectsBlock& fx = app.effects;
  // The 3 among the tags is deliberate: a list member that is not text must be skipped and not
  // break the edit.
  const json item = {{"id", 7},         {"name", "Raio"},         {"description", "rápido"},
                     {"tags", {"neon", 3, "frio"}}, {"fx", json::object()}};
  struct Case {
    const char* name;
    EffectsAction action;
    bool armed;  // the confirmation shows before
    std::string toast;
    std::uint8_t tab;
    bool pending;  // and after
    std::int64_t edit_id;
  };
  const Case cases[] = {
      {"USAR needs the account", ea::Use{7, "Raio"}, false, kNotLinkedHint, 0, false, 0},
      {"CURTIR needs the account", ea::Like{7, true}, false, kNotLinkedHint, 0, false, 0},
      {"DENUNCIAR needs the account", ea::Report{7}, false, kNotLinkedHint, 0, false, 0},
      {"APAGAR asks first", ea::ArmDelete{7}, false, "", 0, true, 0},
      {"APAGAR MESMO without an account", ea::Delete{7}, true, kNotLinkedHint, 0, false, 0},
      {"NÃO", ea::Disarm{}, true, "", 0, false, 0},
      {"NO EDITOR opens a new effect", ea::Edit{item, false}, false, "", 1, false, 0},
      {"EDITAR opens the user's own", ea::Edit{item, true}, false, "", 1, false, 7},
  };
  // All rows share one app, so the fields a row checks are put back first; otherwise a toast or
  // tab left by one row could pass for the next one's result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx.tab = 0;
    fx.delete_pending = c.armed;
    fx.edit_id = 0;
    app.toast.reset();
    apply_effects_action(app, link, 1, c.action);
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(fx.tab, c.tab);
    EXPECT_EQ(fx.delete_pending, c.pending);
    EXPECT_EQ(fx.edit_id, c.edit_id);
  }
  // delete_id is not reset between rows, so it still holds the 7 from the delete rows. The name,
  // description and tags are those of item, which the last row opened.
  EXPECT_EQ(fx.delete_id, 7);
  EXPECT_EQ(fx.name, "Raio");
  EXPECT_EQ(fx.description, "rápido");
  EXPECT_EQ(fx.tags, (std::vector<std::string>{"neon", "frio"}));  // EDITAR takes the text tags
}

TEST_F(EffectsActions, JobsReachTheServer) {
  EffectsBlock& fx = app.effects;
  apply_effects_action(app, link, 1, ea::Search{"new|raio|2", "new", "raio", 2});
  EXPECT_EQ(fx.query_key, "new|raio|2");
  EXPECT_TRUE(asked("/api/comunidade"));
  // The search above went out without a token; the like and the delete are refused without one, so
  // it is set here.
  fx.token = "tok";
  apply_effects_action(app, link, 1, ea::Like{7, true});
  EXPECT_TRUE(asked("/api/comunidade/7/curtir"));
  apply_effects_action(app, link, 1, ea::Delete{7});
  EXPECT_TRUE(asked("/api/comunidade/7/apagar"));
}

TEST_F(EffectsActions, EditorButtons) {
  EffectsBlock& fx = app.effects;
  fx.settings = default_effect_settings();
  fx.name = "Raio";
  // PUBLICAR says why it cannot: no account yet.
  apply_effect_editor_action(app, link, 1, EffectEditorAction::publish);
  EXPECT_EQ(toast(), kNotLinkedHint);
  // USAR writes the effect file for the engine.
  apply_effect_editor_action(app, link, 1, EffectEditorAction::use);
  // The fixture has already made this folder, so the weight is on is_empty; the exists test comes
  // first because is_empty throws on a missing path.
  EXPECT_TRUE(fs::exists(engine_storage_dir()) && !fs::is_empty(engine_storage_dir()));
  // PUBLICAR left kNotLinkedHint in the toast, so a different text shows that USAR put its own
  // there and went ahead without an account.
  EXPECT_NE(toast(), kNotLinkedHint);
}

}  // namespace
}  // namespace tl

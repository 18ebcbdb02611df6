// What the community pages do with the clicks their drawing returns: a real
// App, a real palette store in a temp folder and a real local server that
// records what the started workers ask.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/community/comunidade_detail.h"
#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_explore.h"
#include "app/community/comunidade_my_colours.h"
#include "app/community/comunidade_publish_page.h"
#include "comunidade/store.h"
#include "engine/folders.h"
#include "support/env_guard.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace ea = explore_action;
namespace da = detail_action;
namespace ma = my_colours_action;

class CommunityActions : public ::testing::Test {
protected:
  CommunityActions() {
    vars.set("TAMBERLUNE_DATA", (dir.path() / "data").string());
    test::use_local_servers(https, http);
    storage = engine_storage_dir();
    fs::create_directories(storage);
    env.base = https.base();
    env.storage = storage;
    app.play.engine_client = true;
  }

  // A palette of the store, made here or downloaded as the copy of item mod.
  std::string stored(std::string name, std::string source = "criada", std::int64_t mod = 0) {
    PaletteToSave p;
    p.name = std::move(name);
    p.source = std::move(source);
    p.mod = mod;
    auto id = save_palette_file(storage, p);
    EXPECT_TRUE(id) << (id ? "" : id.error());
    app.community.ui.local_palettes = list_local_palettes(storage);
    return id ? *id : "";
  }
  std::string toast() const { return app.toast ? app.toast->text : ""; }
  // The link toasts gain " Feche e abra o jogo pra valer." while a game runs
  // on this machine (another test's fake one, say): only their start is fixed.
  void expect_toast(const std::string& start) const {
    if (start.empty())
      EXPECT_EQ(toast(), "");
    else
      EXPECT_TRUE(toast().starts_with(start)) << toast();
  }
  std::string message() const {
    std::lock_guard lock(app.community.state.community->mu);
    return app.community.state.community->message.value_or("");
  }
  bool asked(std::string_view path) const { return https.wait_for_request(path); }

  test::TempDir dir;
  test::EnvGuard vars;
  test::LocalServer https{test::LocalServer::Kind::Https};
  test::LocalServer http;
  fs::path storage;
  CommunityEnv env;
  App app;
};

TEST_F(CommunityActions, ExploreCards) {
  CommunityUi& ui = app.community.ui;
  const std::string own = stored("Fogo", "baixada", 5);

  // The button a card shows, from the local store.
  EXPECT_EQ(card_button(ui, 9).kind, CardButton::get);
  EXPECT_EQ(card_button(ui, 5).kind, CardButton::use);
  EXPECT_EQ(card_button(ui, 5).local_id, own);
  ui.linked_ids = {own};
  EXPECT_EQ(card_button(ui, 5).kind, CardButton::linked);
  EXPECT_STREQ(card_button_label(CardButton::get), "BAIXAR");
  EXPECT_STREQ(card_button_label(CardButton::linked), "LIGADA");
  EXPECT_STREQ(card_button_label(CardButton::use), "USAR");
  ui.linked_ids.clear();

  // What a click on a card asks for.
  const json item{{"id", 5}};
  EXPECT_EQ(std::get<ea::Open>(card_action(card_button(ui, 5), item, false)).id, 5);
  EXPECT_EQ(std::get<ea::Use>(card_action(card_button(ui, 5), item, true)).local_id, own);
  EXPECT_EQ(std::get<ea::Download>(card_action(card_button(ui, 9), json{{"id", 9}}, true)).item, json({{"id", 9}}));

  // Opening a card resets the detail view's state.
  ui.detail_view = 3;
  ui.report_menu_open = true;
  apply_explore_action(app, env, 1, ea::Open{5});
  EXPECT_EQ(ui.open_item_id, 5);
  EXPECT_EQ(ui.detail_view, 0u);
  EXPECT_FALSE(ui.report_menu_open);

  // USAR links the local copy and says so.
  apply_explore_action(app, env, 1, ea::Use{own});
  EXPECT_EQ(linked_palette_ids(storage), std::vector<std::string>{own});
  expect_toast("Ligada: aparece no fim da lista de cores da seleção de legend.");

  // The query records its key and asks the server; BAIXAR asks for the palette.
  app.community.state.list_sort = 2;
  app.community.state.search_text = " azul ";
  apply_explore_action(app, env, 1, ea::Query{});
  EXPECT_EQ(app.community.state.list_query_key, "likes|0|azul|0");
  EXPECT_TRUE(asked("/api/comunidade"));
  apply_explore_action(app, env, 1, ea::Download{json{{"id", 9}}});
  EXPECT_TRUE(asked("/api/comunidade/9/paleta.json"));
}

TEST_F(CommunityActions, DetailView) {
  CommunityUi& ui = app.community.ui;
  const std::string own = stored("Fogo", "baixada", 5);
  struct Case {
    const char* name;
    DetailAction action;
    std::optional<std::int64_t> open;  // open_item_id after
    std::string message, toast;
    Page page;
    bool menu;  // the report reasons still show
  };
  PaletteColours colours{};
  colours[3] = 0x123456;
  const Case cases[] = {
      {"back to the list", da::Back{}, std::nullopt, "", "", Page::play, true},
      {"a like without an account", da::Like{5, true}, 5, kNotLinkedHint, "", Page::play, true},
      {"a report without an account", da::Report{5, "OUTRO MOTIVO"}, 5, kNotLinkedHint, "", Page::play, false},
      {"USAR links the copy", da::Use{own}, 5, "", "Ligada: aparece no fim da lista de cores da seleção de legend.",
       Page::play, true},
      {"a copy opens the editor", da::EditCopy{"Fogo (cópia)", colours}, 5, "", "", Page::create, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.open_item_id = 5;
    ui.report_menu_open = true;
    app.toast.reset();
    app.page = Page::play;
    {
      std::lock_guard lock(app.community.state.community->mu);
      app.community.state.community->message.reset();
    }
    apply_detail_action(app, env, 1, c.action);
    EXPECT_EQ(ui.open_item_id, c.open);
    EXPECT_EQ(message(), c.message);
    expect_toast(c.toast);
    EXPECT_EQ(app.page, c.page);
    EXPECT_EQ(ui.report_menu_open, c.menu);
  }
  EXPECT_EQ(ui.editor.name, "Fogo (cópia)");
  EXPECT_FALSE(ui.editor.id);  // a copy is not saved yet
  EXPECT_EQ(ui.editor.colours, colours);

  // The fetch is remembered (once per run) and asks the server; a retry forgets the failure first.
  apply_detail_action(app, env, 1, da::Fetch{8, false});
  EXPECT_TRUE(ui.item_fetch_requested.contains(8));
  EXPECT_TRUE(asked("/api/comunidade/8"));
  // With an account, a like reaches the server.
  app.community.state.account_token = "tok";
  apply_detail_action(app, env, 1, da::Like{5, true});
  EXPECT_TRUE(asked("/api/comunidade/5/curtir"));
}

TEST_F(CommunityActions, MyColours) {
  CommunityUi& ui = app.community.ui;
  const std::string own = stored("Fogo");
  const LocalPalette palette = ui.local_palettes.at(0);
  struct Case {
    const char* name;
    MyColoursAction action;
    std::optional<std::string> armed;  // delete_armed after
    std::vector<std::string> linked;
    std::size_t stored;  // palettes left in the store
    Page page;
  };
  const Case cases[] = {
      {"the switch links", ma::Link{own, true}, std::nullopt, {own}, 1, Page::play},
      {"the switch unlinks", ma::Link{own, false}, std::nullopt, {}, 1, Page::play},
      {"APAGAR arms", ma::Arm{own}, own, {}, 1, Page::play},
      {"EDITAR opens the editor on it", ma::Edit{palette}, std::nullopt, {}, 1, Page::create},
      {"APAGAR MESMO? deletes the file", ma::DeleteLocal{palette}, std::nullopt, {}, 0, Page::play},
      {"a published delete without an account only disarms", ma::DeletePublished{4}, std::nullopt, {}, 0, Page::play},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.delete_armed.reset();
    app.page = Page::play;
    apply_my_colours_action(app, env, 1, c.action);
    EXPECT_EQ(ui.delete_armed, c.armed);
    EXPECT_EQ(linked_palette_ids(storage), c.linked);
    EXPECT_EQ(list_local_palettes(storage).size(), c.stored);
    EXPECT_EQ(app.page, c.page);
  }
  EXPECT_EQ(ui.editor.id, own);
  EXPECT_EQ(toast(), "\"Fogo\" apagada deste PC.");

  // NOVA VERSÃO opens the server's colours for that item; colours that do not read change nothing.
  apply_my_colours_action(app, env, 2, ma::NewVersion{json{{"id", 4}}});
  EXPECT_EQ(app.page, Page::play);
  app.community.state.account_token = "tok";
  apply_my_colours_action(app, env, 2, ma::DeletePublished{4});
  EXPECT_TRUE(asked("/api/comunidade/4/apagar"));
}

TEST_F(CommunityActions, PublishAndEditor) {
  CommunityUi& ui = app.community.ui;
  apply_publish_action(app, env, 1, publish_action::TagsFull{});
  EXPECT_EQ(toast(), "No máximo 4 etiquetas.");

  // The editor's buttons run against this machine's engine storage.
  ui.editor.name = "Azul";
  apply_palette_editor_action(app, 1, EditorAction::save_and_link);
  ASSERT_TRUE(ui.editor.id);
  EXPECT_EQ(linked_palette_ids(storage), std::vector<std::string>{*ui.editor.id});
  EXPECT_EQ(app.page, Page::play);
  apply_palette_editor_action(app, 1, EditorAction::publish);
  EXPECT_EQ(app.page, Page::publish);
}

}  // namespace
}  // namespace tl

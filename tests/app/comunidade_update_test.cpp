#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/community/comunidade_update.h"
#include "comunidade/store.h"
#include "net/net_fixture.h"
#include "net/transport.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(CommunityUpdate, RequestPlan) {
  struct Case {
    bool requested;
    double last, now;
    bool info_missing, other_error;
    RequestPlan want;
  } cases[] = {
      {false, 0, 5, true, false, {true, true, true}},     // the run's first call
      {false, 0, 5, false, false, {true, false, true}},   // info there already: the account only
      {true, 5, 15, true, false, {}},                     // exactly 10 s: not yet
      {true, 5, 15.01, true, false, {false, true, true}}, // more than 10 s, legends missing
      {true, 5, 15.01, false, true, {false, false, true}},  // an account error other than the hint
      {true, 5, 15.01, true, true, {false, true, true}},
      {true, 5, 99, false, false, {}},                    // linked or known not linked: left alone
      {true, 5, 9, true, true, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plan_requests(c.requested, c.last, c.now, c.info_missing, c.other_error), c.want)
        << c.requested << " " << c.now << " " << c.info_missing << c.other_error;
}

TEST(CommunityUpdate, RescanDue) {
  struct Case {
    bool asked;
    double last, now;
    bool due;
  } cases[] = {{false, 0, 100, true}, {false, 10, 13, false}, {false, 10, 13.001, true},
               {true, 10, 10, true},  {false, 10, 11, false}};
  for (const auto& c : cases) EXPECT_EQ(store_rescan_due(c.asked, c.last, c.now), c.due) << c.last << " " << c.now;
}

TEST(CommunityUpdate, HookIntegers) {
  struct Case {
    std::optional<std::string> v;
    std::optional<std::int64_t> want;
  } cases[] = {{"42", 42},          {"+42", 42},          {"-7", -7},          {"-", std::nullopt},
               {"+", std::nullopt}, {"", std::nullopt},   {"4a", std::nullopt}, {" 4", std::nullopt},
               {std::nullopt, std::nullopt}, {"9223372036854775808", std::nullopt}, {"+-1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(hook_integer(c.v), c.want) << c.v.value_or("<unset>");
}

constexpr const char* kPaletteXml = R"(<?xml version="1.0"?>
<Palette name="Do Xml">
)";

std::string palette_json(const char* name) {
  PaletteColours c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = 0x405060 + std::uint32_t(i);
  return write_palette_json(name, c);
}

TEST(CommunityUpdate, ImportInbox) {
  test::TempDir dir;
  fs::path inbox = dir / "comunidade/importar";
  dir.write("comunidade/importar/a.json", palette_json("Primeira"));
  dir.write("comunidade/importar/b.JSON", palette_json("Segunda"));
  dir.write("comunidade/importar/c.txt", palette_json("Texto"));
  dir.write("comunidade/importar/pasta.json/x", "");
  EXPECT_EQ(import_inbox(dir.path()), "Importada: Primeira, Segunda");
  EXPECT_TRUE(fs::exists(inbox / "feitas/a.json"));
  EXPECT_TRUE(fs::exists(inbox / "feitas/b.JSON"));
  EXPECT_TRUE(fs::exists(inbox / "c.txt"));
  EXPECT_TRUE(fs::is_directory(inbox / "pasta.json"));
  EXPECT_EQ(list_local_palettes(dir.path()).size(), 2u);
  EXPECT_EQ(import_inbox(dir.path()), std::nullopt);  // nothing left to do

  // A bad file with a good one: only the good news; the bad file stays and speaks next time.
  dir.write("comunidade/importar/ruim.xml", kPaletteXml);
  dir.write("comunidade/importar/boa.json", palette_json("Boa"));
  EXPECT_EQ(import_inbox(dir.path()), "Importada: Boa");
  EXPECT_TRUE(fs::exists(inbox / "ruim.xml"));
  auto again = import_inbox(dir.path());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->starts_with("Não importou ruim.xml: ")) << *again;

  test::TempDir empty;
  EXPECT_EQ(import_inbox(empty.path()), std::nullopt);  // no inbox at all
}

// The update against a local server, with the frame time given by the test.
class CommunityFrames : public test::NetTest {
protected:
  CommunityFrames() {
    set_transport_choice_for_tests(TransportChoice::Https);
    deps.env.base = https.base();
    deps.env.storage = storage.path();
    deps.env.repaint = Repaint([](std::chrono::milliseconds) {});
    deps.getenv = [this](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  // Runs a frame, then gives its workers a moment to reach the server.
  UpdateOutcome frame(double now) {
    auto out = update_community(ui, page, deps, now);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return out;
  }
  // The requests for path once n of them arrived (up to 10 s; TLS under Wine
  // is slow) and their replies had time to be stored; a count that should
  // stay put is read after the same pause.
  std::size_t count_at(const char* path, std::size_t n) {
    for (int i = 0; i < 200 && https.count(path) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return https.count(path);
  }
  test::TempDir storage;
  UpdateDeps deps;
  std::map<std::string, std::string> vars;
  CommunityPageState page;
  CommunityUi ui;
};

TEST_F(CommunityFrames, LegendsAreAskedAgainEveryTenSecondsWhileMissing) {
  https.reply("/api/comunidade/info", 503, R"({"ok":false,"message":"Fora do ar"})");
  struct Step {
    double now;
    std::size_t info_requests;
  } steps[] = {{1.0, 1}, {1.5, 1}, {5.0, 1}, {11.0, 1}, {11.01, 2}, {15.0, 2}, {21.0, 2}, {21.02, 3}};
  for (const auto& s : steps) {
    frame(s.now);
    EXPECT_EQ(count_at("/api/comunidade/info", s.info_requests), s.info_requests) << s.now;
  }
  // No token: the account is the not-linked hint, never a request.
  EXPECT_EQ(count_at("/api/comunidade/eu", 0u), 0u);
  std::lock_guard lock(page.community->mu);
  ASSERT_TRUE(page.community->account);
  EXPECT_EQ(page.community->account->error(), kNotLinkedHint);
}

TEST_F(CommunityFrames, AnAccountErrorIsRetriedAndATokenChangeAsksAtOnce) {
  https.reply("/api/comunidade/info", 200, R"({"legends":[{"id":1,"name":"ADA"}]})");
  https.reply("/api/comunidade/eu", 500, R"({"ok":false,"message":"Erro"})");
  storage.write("comunidade/token.txt", "0123456789abcdef0123");
  frame(1.0);
  EXPECT_EQ(count_at("/api/comunidade/info", 1u), 1u);
  EXPECT_EQ(count_at("/api/comunidade/eu", 1u), 1u);
  frame(11.0);
  EXPECT_EQ(count_at("/api/comunidade/eu", 1u), 1u);
  frame(11.5);
  EXPECT_EQ(count_at("/api/comunidade/eu", 2u), 2u);
  EXPECT_EQ(count_at("/api/comunidade/info", 1u), 1u);  // the legends arrived: not asked again

  https.reply("/api/comunidade/eu", 200, R"({"items":[]})");
  frame(12.0);  // an account reply is due only with the next error or token change
  EXPECT_EQ(count_at("/api/comunidade/eu", 2u), 2u);
  storage.write("comunidade/token.txt", "fedcba98765432100123");
  frame(13.0);  // the store is read at most every 3 s...
  EXPECT_EQ(count_at("/api/comunidade/eu", 2u), 2u);
  frame(14.6);  // ...so the new token is seen here
  EXPECT_EQ(count_at("/api/comunidade/eu", 3u), 3u);
  EXPECT_EQ(page.account_token, "fedcba98765432100123");
}

TEST_F(CommunityFrames, StoreRescansEveryThreeSecondsAndLooksUpDownloadsOnce) {
  https.reply("/api/comunidade/info", 200, R"({"legends":[]})");
  https.reply("/api/comunidade/77", 200, R"({"item":{"id":77,"version":3}})");
  frame(1.0);
  EXPECT_TRUE(ui.local_palettes.empty());
  PaletteToSave save;
  save.name = "Baixada";
  save.source = "baixada";
  save.mod = 77;
  ASSERT_TRUE(save_palette_file(storage.path(), save));
  frame(3.0);
  EXPECT_TRUE(ui.local_palettes.empty());
  frame(4.01);
  ASSERT_EQ(ui.local_palettes.size(), 1u);
  EXPECT_EQ(count_at("/api/comunidade/77", 1u), 1u);
  frame(7.02);
  frame(10.03);
  EXPECT_EQ(count_at("/api/comunidade/77", 1u), 1u);  // once per run
  // A worker's rescan request is served in the next frame.
  ASSERT_TRUE(save_palette_file(storage.path(), save));
  {
    std::lock_guard lock(page.community->mu);
    page.community->rescan_local = true;
    page.community->message = "Oi";
  }
  save.mod = 0;
  save.name = "Outra";
  save.source = "criada";
  ASSERT_TRUE(save_palette_file(storage.path(), save));
  auto out = frame(10.5);
  EXPECT_EQ(ui.local_palettes.size(), 2u);
  EXPECT_EQ(out.toasts, std::vector<std::string>{"Oi"});
}

TEST_F(CommunityFrames, HooksRunOnceAndPublish) {
  https.reply("/api/comunidade/info", 200, R"({"legends":[]})");
  https.on_post("/api/comunidade/publicar", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"id":5})", "application/json");
  });
  storage.write("comunidade/token.txt", "0123456789abcdef0123");
  https.reply("/api/comunidade/eu", 200, R"({"items":[]})");
  PaletteToSave save;
  save.name = "Fogo Azul";
  ASSERT_TRUE(save_palette_file(storage.path(), save));
  vars = {{"TAMBERLUNE_COM_OPEN", "+42"},     {"TAMBERLUNE_COM_LEGENDS", ""},
          {"TAMBERLUNE_COM_PUBLISH", "Azul"}, {"TAMBERLUNE_COM_DESC", "descrita"},
          {"TAMBERLUNE_COM_LEGEND", "7"},     {"TAMBERLUNE_COM_TAGS", "neon,xis,frio, claro,quente,metal,pastel"},
          {"TAMBERLUNE_COM_SEND", "1"}};
  frame(1.0);
  EXPECT_EQ(ui.open_item_id, 42);
  EXPECT_TRUE(ui.legend_picker_open);
  EXPECT_EQ(ui.publish_name, "Fogo Azul");
  EXPECT_EQ(ui.publish_legend, 7);
  EXPECT_TRUE(ui.publish_one_legend);
  EXPECT_EQ(ui.publish_tags, (std::vector<std::string>{"neon", "frio", "quente", "metal"}));
  ASSERT_EQ(count_at("/api/comunidade/publicar", 1u), 1u);
  json body;
  for (const auto& r : https.requests())
    if (r.path == "/api/comunidade/publicar") body = json::parse(r.body);
  EXPECT_EQ(body["description"], "descrita");
  EXPECT_EQ(body["legend"], 7);

  // The publish asked for my colours: the next frame switches and asks for the account again.
  auto eu_before = count_at("/api/comunidade/eu", 1u);
  auto out = frame(1.1);
  EXPECT_TRUE(out.show_my_colours);
  EXPECT_EQ(count_at("/api/comunidade/eu", eu_before + 1), eu_before + 1);
  ui.open_item_id.reset();
  frame(9.0);
  EXPECT_FALSE(ui.open_item_id);  // not run again
  EXPECT_EQ(count_at("/api/comunidade/publicar", 1u), 1u);
}

TEST_F(CommunityFrames, PublishHookWithoutAMatchReadsNothingElse) {
  https.reply("/api/comunidade/info", 200, R"({"legends":[]})");
  PaletteToSave save;
  save.name = "Verde";
  ASSERT_TRUE(save_palette_file(storage.path(), save));
  ui.publish_description = "fica";
  vars = {{"TAMBERLUNE_COM_PUBLISH", "azul"}, {"TAMBERLUNE_COM_DESC", "não lida"}, {"TAMBERLUNE_COM_SEND", "1"}};
  frame(1.0);
  EXPECT_EQ(ui.publish_description, "fica");
  EXPECT_FALSE(ui.publish_palette_id);
}

}  // namespace
}  // namespace tl

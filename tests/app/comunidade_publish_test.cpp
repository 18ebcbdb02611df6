/*
 * Follows a colour from the publish form to the server and back to its local file. Loading a
 * palette fills the form fields in CommunityUi, and publish_body turns them into either a JSON
 * body or an error text. publish_palette sends that body from a worker and stores the id from the
 * reply in the palette file. The form and picker tests need no network, while the last fixture
 * talks to a local HTTPS server. There the page's community state is shared with the worker, so it
 * is read under its mutex, and results are checked only after publish_busy drops.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/community/comunidade_publish.h"
#include "comunidade/store.h"
#include "net/net_fixture.h"
#include "net/transport.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

using nlohmann::json;

LocalPalette palette(std::string id, std::string name, std::string source = "criada", std::int64_t mod = 0,
                     std::int64_t legend = 0) {
  LocalPalette p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.source = std::move(source);
  p.mod = mod;
  p.legend = legend;
  // Each slot gets a different colour, so swapped or dropped slots change the written JSON.
  for (std::size_t i = 0; i < p.colours.size(); ++i) p.colours[i] = 0x102030 + std::uint32_t(i);
  return p;
}

TEST(PublishForm, LoadingKeepsDescriptionAndTags) {
  CommunityUi ui;
  ui.publish_description = "velha";
  ui.publish_tags = {"neon"};
  // Name, mod and legend come from the palette, while description and tags belong to the form and
  // survive a switch. The one-legend flag follows from the legend: 4 turns it on, and the 0 of the
  // next palette turns it off.
  load_publish_form(ui, palette("a", "Azul", "criada", 57, 4));
  EXPECT_EQ(ui.publish_palette_id, "a");
  EXPECT_EQ(ui.publish_name, "Azul");
  EXPECT_EQ(ui.publish_mod, 57);
  EXPECT_EQ(ui.publish_legend, 4);
  EXPECT_TRUE(ui.publish_one_legend);
  EXPECT_EQ(ui.publish_description, "velha");
  EXPECT_EQ(ui.publish_tags, std::vector<std::string>{"neon"});
  load_publish_form(ui, palette("b", "Verde"));
  EXPECT_FALSE(ui.publish_one_legend);
}

TEST(PublishForm, OwnPalettesOnly) {
  // Only the exact source "criada" counts as own; an unknown source is dropped just like a
  // downloaded one, and the order is kept.
  auto own = own_palettes({palette("a", "A"), palette("b", "B", "baixada"), palette("c", "C"), palette("d", "D", "x")});
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].id, "a");
  EXPECT_EQ(own[1].id, "c");
}

TEST(PublishForm, KnownTags) {
  using V = std::vector<std::string>;
  // The limit counts accepted tags, not words read: in the third row the unknown xis uses no
  // place, so four tags still fit and pastel is cut as the fifth.
  struct Case {
    const char* text;
    std::size_t limit;
    V want;
  } cases[] = {
      {"neon,frio", 4, {"neon", "frio"}},
      {"neon, frio, claro", 4, {"neon"}},  // a blank after a comma keeps the word from matching
      {"quente,frio,xis,escuro,claro,pastel", 4, {"quente", "frio", "escuro", "claro"}},
      {"Neon,NEON", 4, {}},                // letter case counts
      {"neon,neon", 4, {"neon", "neon"}},  // repeats come back
      {"", 4, {}},
      {",,tematica,", 4, {"tematica"}},
      {"neon", 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(known_tags_in(c.text, c.limit), c.want) << c.text;
}

TEST(PublishForm, Checks) {
  // The name is trimmed first and then needs two characters, not two bytes. A legend of 0 is
  // refused only when the form asks for a single one.
  struct Case {
    const char* name;
    bool one_legend;
    std::int64_t legend;
    const char* error;  // "" = a body
  } cases[] = {
      {"   ", false, 0, kNameTooShort},
      {" a ", false, 0, kNameTooShort},
      {"é", false, 0, kNameTooShort},
      {"éé", false, 0, ""},  // two letters, four bytes
      {"Azul", true, 0, kChooseLegend},
      {"Azul", true, 7, ""},
      {"Azul", false, 7, ""},
  };
  for (const auto& c : cases) {
    CommunityUi ui;
    ui.publish_name = c.name;
    ui.publish_one_legend = c.one_legend;
    ui.publish_legend = c.legend;
    auto body = publish_body(ui, palette("a", "x"));
    if (*c.error) {
      // Stops here if a body came back, because error() may only be read when there is none.
      ASSERT_FALSE(body) << c.name;
      EXPECT_EQ(body.error(), c.error);
    } else {
      EXPECT_TRUE(body) << c.name;
    }
  }
}

TEST(PublishForm, Body) {
  CommunityUi ui;
  ui.publish_name = "  Fogo Azul ";
  ui.publish_description = " quente e azul\n";
  ui.publish_tags = {"quente", "neon"};
  ui.publish_one_legend = false;
  // The form still holds legend 9, but with the one-legend flag off the body must send 0.
  ui.publish_legend = 9;
  auto p = palette("a", "ignorado");
  auto body = publish_body(ui, p);
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["name"], "Fogo Azul");
  EXPECT_EQ((*body)["description"], "quente e azul");
  EXPECT_EQ((*body)["legend"], 0);  // all legends
  EXPECT_EQ((*body)["tags"], json::array({"quente", "neon"}));
  // The palette is written under the trimmed form name, so the palette's own name never reaches
  // the body.
  EXPECT_EQ((*body)["palette"], write_palette_json("Fogo Azul", p.colours));
  EXPECT_EQ((*body)["previews"], json::array());
  EXPECT_FALSE(body->contains("id"));
  // A non-zero mod adds the id of the item already published; a first publish leaves the key out
  // altogether.
  ui.publish_mod = 57;
  ui.publish_one_legend = true;
  body = publish_body(ui, p);
  EXPECT_EQ((*body)["id"], 57);
  EXPECT_EQ((*body)["legend"], 9);
}

TEST(LegendPicker, SortedCellsAndHeight) {
  json info = json::parse(R"({"legends": [{"id": 3, "name": "ada"}, {"id": 1, "name": "Zed"},
      {"id": 2, "name": "Ada"}, {"id": 4, "name": "Ada"}, {"id": 5, "name": "RANDOM"}, {"id": 6, "name": "Ad"}]})");
  // The flag puts the TODAS entry, id 0, in front. RANDOM, id 5, is left out either way.
  auto entries = legend_picker_entries(info, true);
  std::vector<std::int64_t> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  // TODAS first; capitals before lower case; shorter first; equal names keep their order.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 6, 2, 4, 1, 3}));
  EXPECT_EQ(legend_picker_entries(info, false).front().id, 6);

  // Rows are 30 high on top of a fixed 10: 6 entries in 3 columns give 70 and a seventh gives 100.
  // No entries still take the height of one row.
  EXPECT_FLOAT_EQ(legend_picker_height(0, 3), 40);
  EXPECT_FLOAT_EQ(legend_picker_height(6, 3), 70);
  EXPECT_FLOAT_EQ(legend_picker_height(7, 3), 100);
  auto cells = legend_picker_cells(entries, 100, 816, 6);
  // 816 less 8 on each side is 800; five gaps of 6 take 30, and the six cells share the remaining
  // 770.
  float c = (800.0f - 30) / 6;
  EXPECT_FLOAT_EQ(cells[0].rect.min.x, 230);
  EXPECT_FLOAT_EQ(cells[0].rect.min.y, 108);
  EXPECT_FLOAT_EQ(cells[1].rect.min.x, 230 + c + 6);
  EXPECT_FLOAT_EQ(cells[1].rect.width(), c);
  EXPECT_FLOAT_EQ(cells[1].rect.height(), 24);
  auto three = legend_picker_cells(entries, 0, 450, 3);
  EXPECT_FLOAT_EQ(three[3].rect.min.x, 230);
  // Index 3 opens the second row in three columns: 8 of margin plus a cell of 24 and a gap of 6
  // gives 38.
  EXPECT_FLOAT_EQ(three[3].rect.min.y, 38);
}

constexpr const char* kToken = "0123456789abcdef0123";

class Publishing : public test::NetTest {
protected:
  Publishing() {
    set_transport_choice_for_tests(TransportChoice::Https);
    env.base = https.base();
    env.storage = storage.path();
    // The fixture has no window to redraw, so the repaint callback does nothing.
    env.repaint = Repaint([](std::chrono::milliseconds) {});
  }
  // Polls for up to 20 s and returns false on timeout. It relies on publish_palette raising the
  // busy flag before it returns; otherwise the first look would already report idle.
  bool wait_idle() {
    for (int i = 0; i < 2000; ++i) {
      {
        // The inner block frees the mutex before the sleep, so the worker can take it to store its
        // result.
        std::lock_guard lock(page.community->mu);
        if (!page.community->publish_busy) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  test::TempDir storage;
  CommunityEnv env;
  CommunityPageState page;
  CommunityUi ui;
};

TEST_F(Publishing, PostsTheFormsBodyAndRecordsTheServerId) {
  https.on_post("/api/comunidade/publicar", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"id":88})", "application/json");
  });
  PaletteToSave save;
  save.name = "Fogo";
  auto id = save_palette_file(storage.path(), save);
  ASSERT_TRUE(id);
  auto p = list_local_palettes(storage.path()).at(0);
  ui.publish_name = "Fogo";
  ui.publish_tags = {"quente"};

  publish_palette(ui, page, env, p);  // no token: nothing happens
  EXPECT_EQ(https.count("/api/comunidade/publicar"), 0u);

  page.account_token = kToken;
  ui.publish_name = "x";
  publish_palette(ui, page, env, p);
  {
    // Scoped because wait_idle below locks the same mutex on this thread.
    std::lock_guard lock(page.community->mu);
    EXPECT_EQ(page.community->message, kNameTooShort);
    EXPECT_FALSE(page.community->publish_busy);
  }
  ui.publish_name = "Fogo";
  publish_palette(ui, page, env, p);
  ASSERT_TRUE(wait_idle());
  // Exactly one request also proves that the short name was refused before anything was sent.
  ASSERT_EQ(https.count("/api/comunidade/publicar"), 1u);
  auto sent = https.requests().back();
  EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kToken);
  json body = json::parse(sent.body);
  // The body is rebuilt after the reply, so this also shows that publishing left the form as it
  // was: 88 in publish_mod would add an id.
  EXPECT_EQ(body, *publish_body(ui, p));
  auto after = list_local_palettes(storage.path());
  // Still one palette: the server's id was written into the existing file, not into a second copy.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].mod, 88);
  std::lock_guard lock(page.community->mu);
  EXPECT_TRUE(page.community->show_my_colours);
}

}  // namespace
}  // namespace tl

// The rules behind the explore list, the detail view, my colours and the
// publish page, by table.
#include <gtest/gtest.h>

#include "app/community/comunidade_detail.h"
#include "app/community/comunidade_explore.h"
#include "app/community/comunidade_my_colours.h"
#include "app/community/comunidade_publish.h"
#include "app/community/comunidade_publish_page.h"
#include "comunidade/store.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The key joins all four arguments with bars, turning the first index into a word (0 gives
// downloads, 2 gives likes) and trimming the search text. Comparing two strings is then enough to
// tell whether the list must be asked for again.
TEST(ExploreRules, QueryKeyAndTiming) {
  EXPECT_EQ(list_query_key(0, 0, "  azul ", 2), "downloads|0|azul|2");
  EXPECT_EQ(list_query_key(2, 7, "", 0), "likes|7||0");
  // A trailing blank keeps the key: no new query.
  EXPECT_EQ(list_query_key(1, 0, "azul ", 0), list_query_key(1, 0, "azul", 0));
  // Equal keys mean no query whatever the clock says. Otherwise the gap between now and edited
  // decides: 10 - 9.54 = 0.46 s starts the query, while 10 - 9.56 = 0.44 s still waits.
  struct Case {
    const char* key;
    const char* last;
    double now, edited;
    QueryStep want;
  } cases[] = {
      {"a", "a", 10, 9.9, QueryStep::none},
      {"a", "b", 10, 9.9, QueryStep::wait},   // typing: wait for the pause
      {"a", "b", 10, 9.54, QueryStep::start},  // more than 0.45 s since the last letter
      {"a", "b", 10, 9.56, QueryStep::wait},
      {"a", "", 0.1, 0, QueryStep::wait},     // just started, nothing typed: a tiny wait
      {"a", "", 5, 0, QueryStep::start},
  };
  for (const auto& c : cases) EXPECT_EQ(query_step(c.key, c.last, c.now, c.edited), c.want) << c.now << " " << c.edited;
}

TEST(ExploreRules, GridAndBadges) {
  // Four cards fill a row, so index 4 opens the second one. Columns step by 208 from x = 222 and
  // rows by 228; a card is 192 by 212, which leaves a gap of 16 both ways.
  Rect r0 = card_rect(0, 219), r4 = card_rect(4, 219), r3 = card_rect(3, 219);
  EXPECT_FLOAT_EQ(r0.min.x, 222);
  EXPECT_FLOAT_EQ(r3.min.x, 222 + 3 * 208);
  EXPECT_FLOAT_EQ(r3.max.x, 1038);
  EXPECT_FLOAT_EQ(r4.min.y, 219 + 228);
  EXPECT_FLOAT_EQ(r0.height(), 212);
  // Rows are rounded up and each counts its full 228 step, gap included: 5 cards need 2 rows, so
  // 456. An empty list takes no height.
  EXPECT_FLOAT_EQ(grid_height(5), 456);
  EXPECT_FLOAT_EQ(grid_height(4), 228);
  EXPECT_FLOAT_EQ(grid_height(0), 0);
  // An item stays new for less than three days (259200 s); at exactly three days it has stopped
  // being new.
  EXPECT_FALSE(is_new_item(1000, 1000 + 259200));
  EXPECT_TRUE(is_new_item(1000, 1000 + 259199));
  // The invitation to publish shows only when nothing narrows the list. Blank text counts as no
  // search, but a non-zero second argument is enough to switch to the no-match text.
  EXPECT_STREQ(empty_list_text("  ", 0), "Ainda não tem cor publicada. Que tal ser o primeiro? Aba CRIAR.");
  EXPECT_STREQ(empty_list_text("x", 0), "Nenhuma cor com essa busca.");
  EXPECT_STREQ(empty_list_text("", 3), "Nenhuma cor com essa busca.");
}

TEST(ExploreRules, Paging) {
  // One page, a missing count and a count sent as a string all hide the pager, so a malformed
  // reply gives no buttons instead of an exception.
  EXPECT_FALSE(list_paging(json{{"pages", 1}}, 0).shown);
  EXPECT_FALSE(list_paging(json::object(), 0).shown);
  EXPECT_FALSE(list_paging(json{{"pages", "3"}}, 0).shown);
  // The page index starts at 0 while the label starts at 1: index 0 reads as page 1 of 3, and
  // index 2 is the last, with no next.
  auto first = list_paging(json{{"pages", 3}}, 0);
  EXPECT_TRUE(first.shown);
  EXPECT_FALSE(first.prev);
  EXPECT_TRUE(first.next);
  EXPECT_EQ(first.text, "página 1 de 3");
  auto last = list_paging(json{{"pages", 3}}, 2);
  EXPECT_TRUE(last.prev);
  EXPECT_FALSE(last.next);
}

TEST(DetailRules, SlugsViewsAndLabels) {
  // Each character outside the plain letters becomes one dash, not one per byte: the two-byte é
  // gives a single dash. Inner runs are kept, so two blanks give two dashes, and dashes at the
  // ends are cut, which can leave nothing.
  EXPECT_EQ(slug("Fogo Azul!"), "fogo-azul");
  EXPECT_EQ(slug("Céu"), "c-u");
  EXPECT_EQ(slug("--a  b--"), "a--b");
  EXPECT_EQ(slug("!!"), "");
  // The flag adds one view to the given count. Zero is a possible result, so a first view need not
  // exist.
  EXPECT_EQ(detail_view_count(true, 3), 4u);
  EXPECT_EQ(detail_view_count(false, 1), 1u);
  EXPECT_EQ(detail_view_count(false, 0), 0u);
  EXPECT_STREQ(detail_main_label(DetailMain::get), "BAIXAR E USAR");
  EXPECT_STREQ(detail_main_label(DetailMain::linked), "LIGADA");
}

class LocalStore : public ::testing::Test {
protected:
  // Returns the id of the saved file, or an empty string when saving failed.
  std::string save(const char* name, const char* source = "criada", std::int64_t mod = 0) {
    PaletteToSave p;
    p.name = name;
    p.source = source;
    p.mod = mod;
    return save_palette_file(dir.path(), p).value_or("");
  }
  test::TempDir dir;
  CommunityUi ui;
};

TEST_F(LocalStore, LinkingTexts) {
  std::string id = save("Azul");
  // All rows act on the same palette in turn: link, link again, unlink, unlink again. Repeating a
  // state must therefore succeed, and the order matters because the last row leaves nothing linked
  // for the check after the loop.
  struct Case {
    bool on, engine, running;
    std::string want;
  } cases[] = {
      {true, true, false, "Ligada: aparece no fim da lista de cores da seleção de legend."},
      {true, false, false, std::string("Ligada. ") + kNormalClientNote},
      {false, true, false, "Desligada: sai da seleção de legend."},
      {false, false, true, "Desligada: sai da seleção de legend. Feche e abra o jogo pra valer."},
  };
  for (const auto& c : cases) {
    // A non-zero value first, so that finding 0 afterwards proves the toggle itself wound the scan
    // time back and the local list will be read again.
    ui.last_store_scan = 9;
    EXPECT_EQ(toggle_local_colour_text(ui, dir.path(), id, c.on, c.engine, c.running), c.want);
    EXPECT_EQ(ui.last_store_scan, 0);
  }
  // The store's own refusal is the toast.
  auto missing = toggle_local_colour_text(ui, dir.path(), "nao-existe", true, true, false);
  EXPECT_FALSE(missing.starts_with("Ligada"));
  // The table ended unlinked, so an empty list here shows that the refused id was not recorded as
  // a link.
  EXPECT_TRUE(linked_palette_ids(dir.path()).empty());
}

TEST_F(LocalStore, DeletingUnlinksFirstAndToleratesAMissingFile) {
  std::string id = save("Azul");
  ASSERT_TRUE(set_palette_linked(dir.path(), id, true));
  // This copy outlives the file, which lets the same palette be deleted a second time below.
  auto palette = list_local_palettes(dir.path()).at(0);
  ui.delete_armed = id;
  EXPECT_EQ(delete_local_palette(ui, dir.path(), palette), "\"Azul\" apagada deste PC.");
  EXPECT_FALSE(ui.delete_armed);
  EXPECT_TRUE(list_local_palettes(dir.path()).empty());
  // Links are kept apart from the palette files, so deleting the file alone would leave an id
  // pointing at nothing.
  EXPECT_TRUE(linked_palette_ids(dir.path()).empty());
  EXPECT_EQ(delete_local_palette(ui, dir.path(), palette), "\"Azul\" apagada deste PC.");  // already gone
}

TEST(MyColoursRules, LinkedCount) {
  std::vector<LocalPalette> local(3);
  local[0].id = "a";
  local[1].id = "b";
  local[2].id = "c";
  // Counts local palettes that are linked, not links: x and y have no local palette, so five links
  // give 3.
  EXPECT_EQ(linked_count(local, {"a", "x", "b", "y", "c"}), 3u);
  EXPECT_EQ(linked_count({}, {"a"}), 0u);
}

TEST(MyColoursRules, SecondLines) {
  LocalPalette own;
  own.source = "criada";
  own.mod = 5;
  json account = json::parse(R"({"items":[{"id":5,"status_label":"Em Análise"}]})");
  std::map<std::int64_t, json> items;
  // An own palette finds its account item by mod == id, here 5, and adds that item's status in
  // lower case. Without an account reply, or with mod 0, only the first part remains.
  EXPECT_EQ(local_second_line(own, items, account).text, "feita por você  ·  em análise");
  // Capitals with accents come down whole.
  json capitals = json::parse(R"({"items":[{"id":5,"status_label":"EM ANÁLISE"}]})");
  EXPECT_EQ(local_second_line(own, items, capitals).text, "feita por você  ·  em análise");
  EXPECT_EQ(local_second_line(own, items, std::nullopt).text, "feita por você");
  own.mod = 0;
  EXPECT_EQ(local_second_line(own, items, account).text, "feita por você");

  LocalPalette down;
  down.source = "baixada";
  down.author = "Lia";
  down.mod = 9;
  down.version = 2;
  // Downloaded palettes are compared with the items map, keyed by mod, and need no account. Server
  // version 3 against local 2 sets newer and drops the first part of the text; equal versions keep
  // it.
  items[9] = json{{"version", 3}};
  auto newer = local_second_line(down, items, std::nullopt);
  EXPECT_EQ(newer.text, "por Lia");
  EXPECT_TRUE(newer.newer);
  items[9] = json{{"version", 2}};
  auto same = local_second_line(down, items, std::nullopt);
  EXPECT_EQ(same.text, "baixada  ·  por Lia");
  EXPECT_FALSE(same.newer);
}

TEST(MyColoursRules, PublishedDetails) {
  // Absent counts read as 0, an empty note gets a default reason and an unknown status gives no
  // text. 1700000000 is 14 November 2023, 22:13 UTC, so a time zone two hours further east would
  // already show the 15th.
  struct Case {
    json item;
    std::string want;
  } cases[] = {
      {{{"status", "approved"}, {"downloads", 1}, {"likes", 1500}}, "1 download  ·  1,5 mil curtidas"},
      {{{"status", "approved"}}, "0 downloads  ·  0 curtidas"},
      {{{"status", "rejected"}, {"note", "Nome feio"}}, "Motivo: Nome feio"},
      {{{"status", "rejected"}, {"note", ""}}, "Motivo: Um admin recusou essa cor."},
      {{{"status", "hidden"}}, "Suspensa por denúncias até um admin olhar."},
      {{{"status", "pending"}, {"updated", 1700000000}}, "Enviada em 14 nov. Ainda não está publicada."},
      {{{"status", "outro"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(published_detail(c.item), c.want) << c.item.dump();
  Theme theme{};
  EXPECT_EQ(status_colours("pending", theme).second, kGold);
  EXPECT_EQ(status_colours("rejected", theme).first, kDanger);
  // A status without its own colours falls back to the muted colour of the theme passed in.
  EXPECT_EQ(status_colours("x", theme).first, theme.muted);
}

TEST(MyColoursRules, NewVersion) {
  CommunityUi ui;
  PaletteColours server{};
  server[5] = 0x112233;
  json colors = json::object();
  // Every slot gets a colour but only slot 5 differs from black, so a key matched to the wrong
  // slot would show in the editor check.
  for (std::size_t i = 0; i < 30; ++i) colors[std::string(kPaletteSlots[i].key)] = i == 5 ? "#112233" : "#000000";
  json item = {{"id", 57}, {"name", "Do servidor"}, {"colors", colors}, {"legend", 4}};
  ASSERT_TRUE(open_new_version(ui, item));
  // With no local palette for item 57 the editor opens from the server's data: it has no id yet,
  // but mod already ties it to the published item.
  EXPECT_FALSE(ui.editor.id);
  EXPECT_EQ(ui.editor.name, "Do servidor");
  EXPECT_EQ(ui.editor.mod, 57);
  EXPECT_EQ(ui.editor.legend, 4);
  EXPECT_EQ(ui.editor.colours[5], 0x112233u);
  LocalPalette local;
  local.id = "minha-1";
  local.name = "Local";
  local.source = "criada";
  local.mod = 57;
  // A local palette with the same mod now takes precedence, so its id and name replace those from
  // the server.
  ui.local_palettes = {local};
  ASSERT_TRUE(open_new_version(ui, item));
  EXPECT_EQ(ui.editor.id, "minha-1");
  EXPECT_EQ(ui.editor.name, "Local");
  // Item 3 matches no local palette and carries no colours, so there is nothing to open.
  EXPECT_FALSE(open_new_version(ui, json{{"id", 3}}));
}

TEST(PublishPageRules, Tags) {
  std::vector<std::string> tags;
  for (const char* t : {"quente", "frio", "neon", "metal"}) EXPECT_TRUE(toggle_tag(tags, t));
  EXPECT_FALSE(toggle_tag(tags, "claro"));  // a fifth is refused
  EXPECT_EQ(tags.size(), 4u);
  EXPECT_TRUE(toggle_tag(tags, "frio"));    // a chosen one goes
  EXPECT_EQ(tags, (std::vector<std::string>{"quente", "neon", "metal"}));
  // Tags are stored without accents, so this label needs its own spelling; other tags are
  // upper-cased, accented letters included.
  EXPECT_EQ(tag_label("tematica"), "TEMÁTICA");
  EXPECT_EQ(tag_label("neon"), "NEON");
  EXPECT_EQ(tag_label("ação"), "AÇÃO");
}

TEST(PublishPageRules, ChipsWrapBeforeTheColumnsEdge) {
  // 222 + 200 + 22 = 444; + 8 + 206 + 22 = 680 > 672: the second chip wraps.
  auto chips = tag_chip_layout({200, 206, 20}, 100);
  // A chip is its text width plus 22, chips sit 8 apart and a new row starts 34 lower, hence 100 +
  // 34 = 134 for the second one.
  EXPECT_FLOAT_EQ(chips[0].max.x, 444);
  EXPECT_FLOAT_EQ(chips[1].min.x, 222);
  EXPECT_FLOAT_EQ(chips[1].min.y, 134);
  EXPECT_FLOAT_EQ(chips[2].min.x, 222 + 228 + 8);
  // Ending exactly on 672 stays on the row.
  auto exact = tag_chip_layout({200, 198}, 0);
  // 444 + 8 + 198 + 22 = 672, so only a chip that goes past the edge may wrap.
  EXPECT_FLOAT_EQ(exact[1].max.x, 672);
  EXPECT_FLOAT_EQ(exact[1].min.y, 0);
}

TEST(PublishPageRules, ChoosingThePalette) {
  std::vector<LocalPalette> own(3);
  for (int i = 0; i < 3; ++i) {
    own[std::size_t(i)].id = std::string(1, char('a' + i));
    own[std::size_t(i)].source = "criada";
  }
  // Steps forward and wraps from the last palette to the first.
  EXPECT_EQ(next_publish_palette(own, "a")->id, "b");
  EXPECT_EQ(next_publish_palette(own, "c")->id, "a");
  EXPECT_EQ(next_publish_palette(own, "zz")->id, "b");  // not found: position 1
  CommunityUi ui;
  ui.local_palettes = own;
  // The downloaded palette goes in front so that taking the list's first entry, instead of the
  // first own one, would be noticed.
  ui.local_palettes.insert(ui.local_palettes.begin(), LocalPalette{"d", "", "baixada"});
  ui.publish_palette_id = "gone";
  EXPECT_EQ(selected_publish_palette(ui)->id, "a");  // the first own one is loaded
  EXPECT_EQ(ui.publish_palette_id, "a");
  ui.publish_palette_id = "c";
  EXPECT_EQ(selected_publish_palette(ui)->id, "c");
  ui.local_palettes.clear();
  // With no own palette left the stale id is cleared too, so the form does not keep pointing at a
  // missing palette.
  EXPECT_FALSE(selected_publish_palette(ui));
  EXPECT_FALSE(ui.publish_palette_id);
}

}  // namespace
}  // namespace tl

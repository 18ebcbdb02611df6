/*
 * Checks the palette editor from its tone rules to its buttons and its skin preview. A palette
 * holds 30 tones in six groups; the selection is a group number in simple mode and a slot number
 * in advanced mode, and edits go through it to the colours and the hex field. The button tests run
 * against a temporary store and look at the files as well as the outcome. The preview tests cover
 * which skin is shown and which tone lies under a point.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_preview.h"
#include "comunidade/store.h"
#include "core/paths.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Selection 1 is a group number here, not slot 1. The picker and the hex field show that group's
// base tone, which sits in slot 5.
TEST(PaletteEditor, StartsOnCorpo1) {
  PaletteEditor e = default_editor_palette();
  EXPECT_EQ(e.name, "Minha cor");
  EXPECT_EQ(e.selected, 1u);
  EXPECT_FALSE(e.advanced);
  EXPECT_EQ(e.colours[5], 0x2FD3B0u);
  EXPECT_EQ(e.hex.text, "#2FD3B0");
  EXPECT_EQ(picker_colour(e), 0x2FD3B0u);
  EXPECT_EQ(base_tones(e.colours), (BaseTones{0x2A1F4D, 0x2FD3B0, 0x5B3FD1, 0xB8FF6A, 0xE9F7F4, 0x384A66}));
}

TEST(PaletteEditor, SimpleToneChangesOnlyItsGroup) {
  PaletteEditor e = default_editor_palette();
  e.advanced = true;
  select_editor_slot(e, 12);
  // Slot 12 belongs to group 2 (slots 9 to 14), so the simple edit of group 1 below must leave
  // this tone as it was set by hand.
  set_editor_tone(e, 0x123456);  // a hand-set tone of CORPO 2
  e.advanced = false;
  select_editor_slot(e, 1);
  // Taken after the hand-set tone and before the simple edit, so the loop sees the effect of that
  // edit alone.
  PaletteColours before = e.colours;
  set_editor_tone(e, 0xFF0000);
  for (std::size_t s = 0; s < 30; ++s) {
    // Slots 3 to 8 are group 1, the one range the edit may rewrite: its base takes the exact
    // colour and the others are derived from it.
    if (s >= 3 && s <= 8)
      continue;
    EXPECT_EQ(e.colours[s], before[s]) << s;
  }
  EXPECT_EQ(e.colours[5], 0xFF0000u);
  EXPECT_NE(e.colours[3], before[3]);
  EXPECT_EQ(e.colours[12], 0x123456u);
}

// Going to advanced turns a group into its base slot, going back turns a slot into its group. The
// round trip loses the exact slot: 12 becomes group 2, and group 2 becomes 11.
TEST(PaletteEditor, ModeSwitchCarriesTheSelection) {
  PaletteEditor e = default_editor_palette();
  switch_editor_mode(e, true);
  EXPECT_EQ(e.selected, 5u);  // CORPO 1's base slot
  select_editor_slot(e, 12);
  switch_editor_mode(e, false);
  EXPECT_EQ(e.selected, 2u);  // CORPO 2
  switch_editor_mode(e, true);
  EXPECT_EQ(e.selected, 11u);  // its base, not 12
  EXPECT_EQ(e.hex.text, hex_upper(e.colours[11]));
}

TEST(PaletteEditor, GroupOfSlot) {
  std::size_t want[30] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5};
  for (std::size_t s = 0; s < 30; ++s) EXPECT_EQ(group_of_slot(s), want[s]) << s;
  // A slot past the last one falls back to group 0 instead of reading beyond the 30 entries.
  EXPECT_EQ(group_of_slot(30), 0u);
}

// The typed text is kept in capitals even when it is no colour, so the user can go on typing; the
// tone changes only for six hex digits, with or without "#".
TEST(PaletteEditor, HexField) {
  struct Case {
    const char* typed;
    const char* shown;
    bool invalid;
    std::uint32_t tone;  // tone 5 after the edit
  } cases[] = {
      {"abcdef", "ABCDEF", false, 0xABCDEF},
      {"#a0b1c2", "#A0B1C2", false, 0xA0B1C2},
      {"abcde", "ABCDE", true, 0x2FD3B0},
      {"#GGGGGG", "#GGGGGG", true, 0x2FD3B0},
      {"", "", true, 0x2FD3B0},
  };
  for (const auto& c : cases) {
    PaletteEditor e = default_editor_palette();
    edit_hex_field(e, c.typed);
    EXPECT_EQ(e.hex.text, c.shown) << c.typed;
    EXPECT_EQ(e.hex.invalid, c.invalid) << c.typed;
    EXPECT_EQ(e.colours[5], c.tone) << c.typed;
    // Leaving rebuilds the text from the tone, so "ABCDE" gives way to the last valid colour and
    // the invalid mark goes.
    leave_hex_field(e);
    EXPECT_EQ(e.hex.text, hex_upper(e.colours[5])) << c.typed;
    EXPECT_FALSE(e.hex.invalid);
  }
}

TEST(PaletteEditor, OpeningAPaletteResetsTheRest) {
  CommunityUi ui;
  ui.editor.advanced = true;
  ui.editor.selected = 20;
  ui.live_choice = std::pair<std::int64_t, std::int64_t>{3, 4};
  PaletteColours c{};
  c[5] = 0x010203;
  open_palette_in_editor(ui, "", "Cópia", c, 0, 0);
  // An editor without an id holds a palette that has no file in the store yet; saving gives it
  // one.
  EXPECT_FALSE(ui.editor.id);
  EXPECT_FALSE(ui.editor.advanced);
  EXPECT_EQ(ui.editor.selected, 1u);
  EXPECT_EQ(ui.editor.hex.text, "#010203");
  EXPECT_TRUE(ui.live_choice);  // the preview's choice stays
  open_palette_in_editor(ui, "minha-1", "A", c, 57, 3);
  EXPECT_EQ(ui.editor.id, "minha-1");
  EXPECT_EQ(ui.editor.mod, 57);
  EXPECT_EQ(ui.editor.legend, 3);
}

// Runs of spaces become one hyphen, outer spaces go, and characters such as accented letters, dots
// and slashes are dropped, not replaced: "Céu" gives "Cu". A name with nothing left gets the
// default stem. Without slashes and dots the stem cannot lead to another folder.
TEST(PaletteEditor, ExportStems) {
  struct Case {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Fogo  Azul Claro", "Fogo-Azul-Claro"}, {"Céu", "Cu"},      {"ééé!!", "minha-cor"}, {"a_b-c", "a_b-c"},
      {"  x  ", "x"},                        {"", "minha-cor"}, {"Cor/../x", "Corx"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_stem(c.name), c.stem) << c.name;
}

// Windows takes these names for devices in either case, even with an extension. The whole name has
// to match, and the numbered ones need a single digit from 1 to 9.
TEST(PaletteEditor, ReservedDeviceNames) {
  for (const char* n : {"con", "CON", "Nul", "aux", "prn", "com1", "LPT9"}) EXPECT_TRUE(is_reserved_device_name(n)) << n;
  for (const char* n : {"console", "com0", "com10", "lpt", "nul-1", "minha-cor"})
    EXPECT_FALSE(is_reserved_device_name(n)) << n;
}

// Each test gets its own empty store folder, so counts of saved palettes start at zero.
class EditorActions : public ::testing::Test {
protected:
  EditorActions() { ctx.storage = dir.path(); }
  test::TempDir dir;
  EditorContext ctx;
  CommunityUi ui;
};

TEST_F(EditorActions, ShortNameRefusesEveryAction) {
  // Four characters as typed but one after trimming, so it is below the minimum of two.
  ui.editor.name = "  a ";
  for (auto a : {EditorAction::save_and_link, EditorAction::export_json, EditorAction::publish}) {
    auto out = run_editor_action(ui, a, ctx);
    EXPECT_EQ(out.toast, "Dê um nome para a cor (2 a 32 letras).");
  }
  EXPECT_TRUE(list_local_palettes(dir.path()).empty());
  EXPECT_FALSE(fs::exists(dir / "comunidade/exportadas"));
}

TEST_F(EditorActions, SaveAndLinkWritesLinksAndRemembersTheBases) {
  ui.editor.name = " Fogo ";
  // Any value but 0 would do: it makes the reset to 0 after the save visible.
  ui.last_store_scan = 55;
  ctx.client_engine = true;
  auto out = run_editor_action(ui, EditorAction::save_and_link, ctx);
  EXPECT_EQ(out.toast, "\"Fogo\" salva e ligada: está no fim da lista de cores da seleção de legend.");
  ASSERT_TRUE(ui.editor.id);
  EXPECT_EQ(linked_palette_ids(dir.path()), std::vector<std::string>{*ui.editor.id});
  auto saved = list_local_palettes(dir.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "Fogo");
  EXPECT_EQ(saved[0].source, "criada");
  EXPECT_EQ(saved[0].colours, ui.editor.colours);
  auto bases = base_tones(ui.editor.colours);
  // The store was empty, so the list of recent colours is just the six base tones in group order.
  EXPECT_EQ(recent_colours(dir.path()), std::vector<std::uint32_t>(bases.begin(), bases.end()));
  EXPECT_EQ(ui.last_store_scan, 0);

  // A second save overwrites the same file; the game running and the NORMAL client change the toast.
  ctx.game_running = true;
  out = run_editor_action(ui, EditorAction::save_and_link, ctx);
  EXPECT_EQ(out.toast, "\"Fogo\" salva e ligada: está no fim da lista de cores da seleção de legend. Feche e abra o "
                       "jogo pra ela aparecer.");
  // The game still counts as running here, yet the note about the normal client replaces the
  // advice to restart the game.
  ctx.client_engine = false;
  out = run_editor_action(ui, EditorAction::save_and_link, ctx);
  EXPECT_EQ(out.toast, std::string("\"Fogo\" salva e ligada. ") + kNormalClientNote);
  EXPECT_EQ(list_local_palettes(dir.path()).size(), 1u);
}

// Publishing first saves the palette, since the form refers to it by id, but does not link it.
// Name and item number are copied into the form, while a description already typed there stays.
TEST_F(EditorActions, PublishSavesAndFillsTheForm) {
  ui.editor.name = "Azul";
  ui.editor.mod = 57;
  ui.publish_description = "fica";
  auto out = run_editor_action(ui, EditorAction::publish, ctx);
  EXPECT_FALSE(out.toast);
  EXPECT_TRUE(out.to_publish_page);
  EXPECT_EQ(ui.publish_palette_id, ui.editor.id);
  EXPECT_EQ(ui.publish_name, "Azul");
  EXPECT_EQ(ui.publish_mod, 57);
  EXPECT_EQ(ui.publish_description, "fica");
  EXPECT_TRUE(linked_palette_ids(dir.path()).empty());
}

TEST_F(EditorActions, Export) {
  ui.editor.name = "Fogo  Azul";
  auto out = run_editor_action(ui, EditorAction::export_json, ctx);
  fs::path file = dir.path() / "comunidade" / "exportadas" / "Fogo-Azul.json";
  EXPECT_EQ(out.toast, "Exportada: " + path_text(file));
  EXPECT_EQ(out.opened_folder, file.parent_path());
  // The double space is folded in the file name only; the JSON inside keeps the name as typed.
  EXPECT_EQ(test::read_all(file), write_palette_json("Fogo  Azul", ui.editor.colours));
  EXPECT_FALSE(ui.editor.id);  // exporting does not save
  EXPECT_TRUE(list_local_palettes(dir.path()).empty());

  // The stem is a reserved device name, so the export stops with a message, and no folder is
  // opened.
  ui.editor.name = "CON";
  out = run_editor_action(ui, EditorAction::export_json, ctx);
  ASSERT_TRUE(out.toast);
  EXPECT_TRUE(out.toast->starts_with("Não exportou: ")) << *out.toast;
  EXPECT_FALSE(out.opened_folder);
  EXPECT_FALSE(fs::exists(dir / "comunidade/exportadas/CON.json"));
}

TEST_F(EditorActions, SaveFailureLeavesTheEditorAlone) {
  ui.editor.name = "Fogo";
  // Saving under this id would leave the palette folder. The refusal keeps the editor's id, so a
  // failed save does not turn the palette into a new one.
  ui.editor.id = "../fora";
  auto out = run_editor_action(ui, EditorAction::save_and_link, ctx);
  EXPECT_EQ(out.toast, "Não salvou: Nome de arquivo inválido.");
  EXPECT_EQ(ui.editor.id, "../fora");
}

// ---- The preview ----

SkinRow row(std::int64_t id, std::int64_t legend, const char* name) {
  SkinRow r;
  r.id = id;
  r.legend = legend;
  r.legend_name = name;
  r.is_default = true;
  return r;
}

// The choice falls back step by step: the stored skin if the index still has it, then the editor's
// legend, then BÖDVAR, then the first legend by name, and nothing for an empty index. Pairs are
// legend then skin, the reverse of the arguments of row.
TEST(EditorPreview, Choice) {
  std::vector<SkinRow> rows = {row(10, 1, "ADA"), row(20, 2, "BÖDVAR"), row(30, 3, "CASSIDY")};
  using P = std::pair<std::int64_t, std::int64_t>;
  struct Case {
    std::optional<P> stored;
    std::int64_t legend;
    P want;
  } cases[] = {
      {P{3, 30}, 1, {3, 30}},         // a stored skin that the index has
      {P{3, 99}, 1, {1, 10}},         // gone from the index: the editor's legend
      {std::nullopt, 3, {3, 30}},
      {std::nullopt, 77, {2, 20}},    // an unknown legend: BÖDVAR
      {std::nullopt, 0, {2, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(live_preview_choice(rows, c.stored, c.legend), c.want) << c.legend;
  // ADA comes second in this list and still wins, so the order of the index does not decide.
  std::vector<SkinRow> plain = {row(40, 4, "ZED"), row(10, 1, "ADA")};
  EXPECT_EQ(live_preview_choice(plain, std::nullopt, 0), (P{1, 10}));  // the first legend by name
  EXPECT_EQ(live_preview_choice({}, std::nullopt, 0), std::nullopt);
}

TEST(EditorPreview, TonePicking) {
  // 2 x 1 pixels: the left one opaque on slot 13 at weight 200, the right one
  // transparent; then the same with weights 95 and 96.
  DecodedSkin skin;
  skin.width = 2;
  skin.plane_height = 1;
  // Three planes of the same size follow each other, four bytes per pixel. With two pixels a plane
  // takes 8 bytes, so the left pixel's slot is at index 8 and its weight at 16. The right pixel
  // differs only in the alpha of its colour.
  skin.pixels = {1, 2, 3, 255, 1, 2, 3, 0,        // colours
                 13, 0, 0, 255, 13, 0, 0, 255,    // slots
                 200, 0, 0, 255, 200, 0, 0, 255};  // weights
  Rect place = live_image_place(100, skin);
  EXPECT_FLOAT_EQ(place.max.y, 388);
  EXPECT_FLOAT_EQ(place.center().x, 338);
  // The image is drawn scaled up, so a point just inside either edge falls on that side's pixel.
  ImVec2 left{place.min.x + 1, place.min.y + 1}, right{place.max.x - 1, place.min.y + 1};
  EXPECT_EQ(tone_under(skin, place, left), 13u);
  EXPECT_EQ(tone_under(skin, place, right), std::nullopt);  // transparent
  EXPECT_EQ(tone_under(skin, place, {place.min.x - 1, place.min.y + 1}), std::nullopt);
  // 96 is the lowest weight that still picks a tone; below it the pixel counts as having none.
  skin.pixels[16] = 95;
  EXPECT_EQ(tone_under(skin, place, left), std::nullopt);
  skin.pixels[16] = 96;
  EXPECT_EQ(tone_under(skin, place, left), 13u);
  // Slots in the image count from 1 to 30, one more than the index into the colours, so 31 names
  // no tone.
  skin.pixels[8] = 31;
  EXPECT_EQ(tone_under(skin, place, left), std::nullopt);
  // Slot 13 selects group CORPO 2 in SIMPLES and slot 12 in AVANÇADO.
  EXPECT_EQ(group_of_slot(13 - 1), 2u);
}

}  // namespace
}  // namespace tl

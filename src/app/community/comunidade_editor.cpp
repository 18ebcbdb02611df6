// [SECTION] index: rules, actions, drawing (group rows, picker, actions).
#include "app/community/comunidade_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include <fmt/format.h>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_preview.h"
#include "app/community/comunidade_publish.h"
#include "app/gui.h"
#include "app/frame/page_area.h"
#include "comunidade/store.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "engine/folders.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "game/detection.h"
#include "platform/shell.h"

namespace tl {

namespace fs = std::filesystem;

// ---- [SECTION] Rules ----

std::string hex_upper(std::uint32_t colour) { return fmt::format("#{:06X}", colour & 0xFFFFFF); }

// Scans the groups' [first, first + count) ranges, so a group ends just before its first + count.
// A slot that no range holds falls back to group 0 instead of failing, which gives callers an
// index they can use in kPaletteGroups without a check.
std::size_t group_of_slot(std::size_t slot) {
  for (std::size_t g = 0; g < kPaletteGroupCount; ++g) {
    const auto& group = kPaletteGroups[g];
    if (slot >= group.first && slot < group.first + group.count) return g;
  }
  return 0;
}

static Hsv hsv_of(std::uint32_t colour) { return color_to_hsv(rgb(colour)); }

// Moves the three picker values and nothing else. The hex text and the palette tones are separate
// state, so a caller that changes the colour has to bring those along itself, as put_colour does.
static void set_picker(PaletteEditor& e, std::uint32_t colour) {
  Hsv h = hsv_of(colour);
  e.hue = h.h;
  e.saturation = h.s;
  e.value = h.v;
}

// Derives all the tones from six base colours, then selects entry 1 so that the picker and the hex
// field start on a tone of this palette. The result has no name clash check and no file: nothing
// is stored until a save.
PaletteEditor default_editor_palette() {
  PaletteEditor e;
  e.name = "Minha cor";
  e.colours = derive_tones({0x2A1F4D, 0x2FD3B0, 0x5B3FD1, 0xB8FF6A, 0xE9F7F4, 0x384A66});
  select_editor_slot(e, 1);
  return e;
}

// n means a slot in advanced mode and a group in simple mode, so e.advanced must be right before
// the call. The index is stored as given and only the lookup is clamped; later readers of
// e.selected do their own range check. Reloading the hex text also drops whatever was half typed.
void select_editor_slot(PaletteEditor& e, std::uint64_t n) {
  e.selected = n;
  std::size_t slot = e.advanced ? std::size_t(std::min<std::uint64_t>(n, kPaletteSlotCount - 1))
                                : kPaletteGroups[std::min<std::uint64_t>(n, kPaletteGroupCount - 1)].base;
  std::uint32_t tone = e.colours[slot];
  set_picker(e, tone);
  e.hex.text = hex_upper(tone);
  e.hex.invalid = false;
}

// Writes the colour into the palette without touching picker or hex text. Bits above the low 24
// are cut off first, so 0xFF2FD3B0 is stored as 0x2FD3B0. An out-of-range selection leaves the
// palette unchanged.
void set_editor_tone(PaletteEditor& e, std::uint32_t colour) {
  colour &= 0xFFFFFF;
  if (e.advanced) {
    if (e.selected < kPaletteSlotCount) e.colours[e.selected] = colour;
    return;
  }
  if (e.selected >= kPaletteGroupCount) return;
  // Simple mode changes one base, derives a whole palette from the six bases, but copies back just
  // the selected group's range. Tones set by hand in the other groups in advanced mode therefore
  // survive; copying everything would overwrite them.
  BaseTones bases = base_tones(e.colours);
  bases[e.selected] = colour;
  PaletteColours derived = derive_tones(bases);
  const auto& g = kPaletteGroups[e.selected];
  std::copy_n(derived.begin() + std::ptrdiff_t(g.first), g.count, e.colours.begin() + std::ptrdiff_t(g.first));
}

// The new index is worked out while e.selected still has its old meaning, and e.advanced is set
// before select_editor_slot, which reads it. Going to advanced lands on the group's base slot;
// going back lands on the group that holds the slot. Choosing the current mode again keeps the
// selection and the typed hex.
void switch_editor_mode(PaletteEditor& e, bool advanced) {
  if (advanced == e.advanced) return;
  std::uint64_t next = advanced ? kPaletteGroups[std::min<std::uint64_t>(e.selected, 5)].base
                                : group_of_slot(std::size_t(e.selected));
  e.advanced = advanced;
  select_editor_slot(e, next);
}

std::uint32_t picker_colour(const PaletteEditor& e) { return color_number(hsv_to_color(e.hue, e.saturation, e.value)); }

// The upper-cased text is kept even when it doesn't parse, so the player can go on typing, and the
// colour stays at the last valid one. The "#" is added for parsing alone: "2fd3b0" shows as
// "2FD3B0" and is parsed as "#2FD3B0".
void edit_hex_field(PaletteEditor& e, std::string_view text) {
  std::string upper = unicode_upper(text);
  e.hex.text = upper;
  std::string candidate = upper.starts_with("#") ? upper : "#" + upper;
  auto colour = parse_hex_strict(candidate);
  if (!colour) {
    e.hex.invalid = true;
    return;
  }
  e.hex.invalid = false;
  set_picker(e, color_number(*colour));
  set_editor_tone(e, color_number(*colour));
}

// Rebuilds the text from the picker, not from what was typed: an unfinished entry returns to the
// last valid colour, and one typed without "#" gains it.
void leave_hex_field(PaletteEditor& e) {
  e.hex.text = hex_upper(picker_colour(e));
  e.hex.invalid = false;
}

// Sets a colour from outside the picker, such as COLAR or a recent one, keeping picker, hex text
// and palette in step.
void put_colour(PaletteEditor& e, std::uint32_t colour) {
  set_picker(e, colour);
  e.hex.text = hex_upper(colour);
  set_editor_tone(e, colour);
}

// An empty id becomes nullopt, which marks the palette as not yet saved. Simple mode is set before
// the selection, so 1 means a group. The editor is built aside and moved in last, so the arguments
// may refer to the editor being replaced.
void open_palette_in_editor(CommunityUi& ui, std::string_view id, std::string_view name, const PaletteColours& colours,
                            std::int64_t mod, std::int64_t legend) {
  PaletteEditor e = default_editor_palette();
  e.name = std::string(name);
  e.id = id.empty() ? std::nullopt : std::optional<std::string>(id);
  e.colours = colours;
  e.mod = mod;
  e.legend = legend;
  e.advanced = false;
  select_editor_slot(e, 1);
  ui.editor = std::move(e);
}

// Makes a file name without extension. Other characters are dropped, not replaced, and runs of
// spaces become one "-": "Céu  Azul!" is kept as "Cu  Azul" and ends as "Cu-Azul". Different names
// can thus give the same stem, and a name with nothing left gives "minha-cor".
std::string export_stem(std::string_view name) {
  std::string kept;
  for (char c : name) {
    // isalnum needs a non-negative value, hence the cast; the 0x80 limit drops all bytes of a
    // multi-byte UTF-8 character.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && (std::isalnum(u) || c == ' ' || c == '_' || c == '-')) kept += c;
  }
  std::string stem;
  std::size_t i = 0;
  while (i < kept.size()) {
    while (i < kept.size() && kept[i] == ' ') ++i;
    std::size_t start = i;
    while (i < kept.size() && kept[i] != ' ') ++i;
    // Trailing spaces leave an empty word here; skipping it avoids a "-" at the end.
    if (i > start) {
      if (!stem.empty()) stem += '-';
      stem += kept.substr(start, i - start);
    }
  }
  return stem.empty() ? "minha-cor" : stem;
}

// Windows reserves these names in any letter case and even with an extension, so "CON.json" would
// not be an ordinary file. COM and LPT count with one digit from 1 to 9: "lpt1" is refused, "com0"
// and "com10" pass.
bool is_reserved_device_name(std::string_view stem) {
  std::string lower(stem);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::string_view kNames[] = {"con", "prn", "aux", "nul"};
  if (std::find(std::begin(kNames), std::end(kNames), lower) != std::end(kNames)) return true;
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
         lower[3] <= '9';
}

// ---- [SECTION] Actions ----

namespace {

constexpr const char* kNotSaved = "Não salvou: ";
constexpr const char* kNotLinkedYet = "Salva, mas não ligada: ";
constexpr const char* kNotExported = "Não exportou: ";
constexpr const char* kExported = "Exportada: ";
constexpr const char* kReservedName = "esse nome é reservado pelo Windows; troque o nome da cor.";
constexpr const char* kEngineLinked = "\"{}\" salva e ligada: está no fim da lista de cores da seleção de legend.";
// Starts with a space because it is appended to kEngineLinked.
constexpr const char* kGameOpen = " Feche e abra o jogo pra ela aparecer.";
constexpr const char* kNormalLinked = "\"{}\" salva e ligada. {}";

// The name is checked before the folder is created, so a refused name leaves nothing on disk. The
// JSON gets the full name, accents included; only the file name uses the stem. Errors come back
// without a prefix, which run_editor_action adds.
Result<fs::path> export_palette(const fs::path& storage, const std::string& name, const PaletteColours& colours) {
  std::string stem = export_stem(name);
  if (is_reserved_device_name(stem)) return std::unexpected(std::string(kReservedName));
  fs::path folder = storage / "comunidade" / "exportadas";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  fs::path file = folder / (stem + ".json");
  if (!write_file_atomic(file, write_palette_json(name, colours))) return std::unexpected(fmt::format("não deu pra escrever {}", path_text(file)));
  return file;
}

}  // namespace

// Runs one action and reports toast, folder and page change for the caller to carry out. Export
// returns before the store is touched, so it gives the palette no id. The other two both save
// first; publish then fills the form without linking.
EditorOutcome run_editor_action(CommunityUi& ui, EditorAction action, const EditorContext& ctx) {
  PaletteEditor& e = ui.editor;
  // Trimming is done on valid UTF-8 only. The minimum is in code points, so "é" is one character
  // despite its two bytes and is refused.
  std::string name = is_valid_utf8(e.name) ? std::string(unicode_trim(e.name)) : e.name;
  if (code_point_count(name) < 2) return {std::string(kNameTooShort)};
  if (action == EditorAction::export_json) {
    auto file = export_palette(ctx.storage, name, e.colours);
    if (!file) return {kNotExported + file.error()};
    return {kExported + path_text(*file), false, file->parent_path()};
  }
  PaletteToSave save;
  save.id = e.id;
  save.name = name;
  save.colours = e.colours;
  save.source = "criada";
  save.mod = e.mod;
  save.legend = e.legend;
  auto id = save_palette_file(ctx.storage, save);
  if (!id) return {kNotSaved + id.error()};
  // Keeps the id in the editor so that the next save passes it along. This happens before linking,
  // so a failed link still leaves the editor tied to the saved palette.
  e.id = *id;
  BaseTones bases = base_tones(e.colours);
  // Pushed from last group to first, which makes the first group's base the most recent. Testing
  // before the decrement lets the unsigned g reach 0 and stop without wrapping.
  for (std::size_t g = kPaletteGroupCount; g-- > 0;) push_recent_colour(ctx.storage, bases[g]);
  ui.last_store_scan = 0;
  if (action == EditorAction::publish) {
    LocalPalette palette;
    palette.id = *id;
    palette.name = name;
    palette.colours = e.colours;
    palette.source = "criada";
    palette.mod = e.mod;
    palette.legend = e.legend;
    load_publish_form(ui, palette);
    return {std::nullopt, true};
  }
  if (auto linked = set_palette_linked(ctx.storage, *id, true); !linked) return {kNotLinkedYet + linked.error()};
  if (ctx.client_engine) {
    std::string text = fmt::format(fmt::runtime(kEngineLinked), name);
    if (ctx.game_running) text += kGameOpen;
    return {text};
  }
  return {fmt::format(fmt::runtime(kNormalLinked), name, kNormalClientNote)};
}

// ---- [SECTION] Drawing ----

namespace {

// X values are fixed page positions; the Top, Bottom and kHeight values are offsets from the
// page's top. The hue bar is drawn 16 wide but takes clicks over 22, 3 more on either side.
constexpr float kRowsX0 = 470, kRowsX1 = 742;
constexpr float kPickX0 = 758, kPickX1 = 1038;
constexpr float kSvX0 = 772, kSvX1 = 962, kSvTop = 38, kSvBottom = 188;
constexpr float kHueX0 = 972, kHueX1 = 988, kHueHitX0 = 969, kHueHitX1 = 991;
constexpr float kPickInnerX1 = kPickX1 - 14;  // the picker's buttons, hex field and current colour end here
constexpr float kNewWidth = 64;               // NOVA, right-aligned with the rows
constexpr float kActionsTop = 386, kActionsHeight = 36, kNameX1 = 622, kNoteTop = 432, kHeight = 452;

void outlined_panel(const Painter& p, const Rect& r, const Theme& theme) {
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 1, theme.line);
}

// In simple mode the whole row is one click target that selects the group; in advanced mode the
// row is just a frame and its swatches select slots. Rows are 40 high at a step of 46, so row 2
// spans t + 132 to t + 172.
void group_rows(ImGuiContext& ui, const Painter& p, const Theme& theme, PaletteEditor& e, float t) {
  for (std::size_t g = 0; g < kPaletteGroupCount; ++g) {
    const auto& group = kPaletteGroups[g];
    float y = t + 40 + 46 * float(g);
    Rect row{{kRowsX0, y}, {kRowsX1, y + 40}};
    float mid = y + 20;
    if (e.advanced) {
      bool holds = group_of_slot(std::size_t(e.selected)) == g;
      paint_rect(p, row, theme.panel_dark);
      paint_rect_inner_outline(p, row, 1, holds ? theme.accent_live : theme.line);
      paint_text(p, {480, mid}, {Anchor::left, Anchor::vcenter}, group.label, TextWeight::w800, 10.88f,
                 holds ? kTextColor : theme.muted, 0.6f);
      for (std::size_t k = 0; k < group.count; ++k) {
        std::size_t slot = group.first + k;
        Rect sw{{554 + 30 * float(k), mid - 12}, {554 + 30 * float(k) + 28, mid + 12}};
        AreaHit in = hit_area(ui, p, ui_id("com-ed-s", std::int64_t(slot)), sw);
        paint_rect(p, sw, rgb(e.colours[slot]));
        if (slot == e.selected)
          paint_rect_inner_outline(p, sw.expand(4), 2, kTextColor);
        else if (in.hovered)
          paint_rect_inner_outline(p, sw, 1, kTextColor);
        if (in.clicked) select_editor_slot(e, slot);
      }
      continue;
    }
    AreaHit in = hit_area(ui, p, ui_id("com-ed-g", std::int64_t(g)), row);
    bool chosen = e.selected == g;
    paint_rect(p, row, theme.panel_dark);
    if (chosen) {
      paint_rect_inner_outline(p, row, 2, theme.accent_live);
      paint_rect(p, {{kRowsX0, y}, {kRowsX0 + 3, y + 40}}, theme.accent_live);
    } else {
      paint_rect_inner_outline(p, row, 1, in.hovered ? theme.muted : theme.line);
    }
    paint_text(p, {480, mid}, {Anchor::left, Anchor::vcenter}, group.label, TextWeight::w800, 10.88f,
               chosen ? kTextColor : theme.muted, 0.6f);
    std::uint32_t base = e.colours[group.base];
    Rect sw{{548, mid - 11}, {582, mid + 11}};
    paint_rect(p, sw, rgb(base));
    paint_rect_inner_outline(p, sw, 1, Color{40, 40, 40, 40});
    paint_text(p, {590, mid}, {Anchor::left, Anchor::vcenter}, hex_upper(base), TextWeight::mono, 10.88f, theme.muted,
               0);
    for (std::size_t k = 0; k < group.count; ++k) {
      // Counts back from x = 734 so that strips of any length end together: with 5 tones the first
      // starts at 669 and the last at 721.
      float x = 734 - 13 * float(group.count - k);
      paint_rect(p, {{x, mid - 9}, {x + 12, mid + 9}}, rgb(e.colours[group.first + k]));
    }
    if (in.clicked) select_editor_slot(e, g);
  }
}

void picker(ImGuiContext& ui, const Painter& p, const Theme& theme, CommunityUi& cui, float t, double now, App& app,
            bool hex_focused) {
  PaletteEditor& e = cui.editor;
  outlined_panel(p, {{kPickX0, t}, {kPickX1, t + 372}}, theme);
  std::string label = e.advanced ? slot_label(std::size_t(std::min<std::uint64_t>(e.selected, 29)))
                                 : std::string(kPaletteGroups[std::min<std::uint64_t>(e.selected, 5)].label);
  paint_two_runs(p, {kSvX0, t + 14}, "EDITANDO: ", TextWeight::w800, theme.muted, label, TextWeight::w800, kTextColor,
                 10.88f, 0.8f);

  const Rect sv{{kSvX0, t + kSvTop}, {kSvX1, t + kSvBottom}};
  const ColourPickerLayout layout{ui_id("com-sv"), ui_id("com-hue"), sv,
                                  {{kHueX0, t + kSvTop}, {kHueX1, t + kSvBottom}},
                                  {{kHueHitX0, t + kSvTop}, {kHueHitX1, t + kSvBottom}}, PickerMarks::ring,
                                  sv, theme.line};
  Hsv hsv{e.hue, e.saturation, e.value};
  if (colour_picker(ui, p, layout, hsv)) {
    // The values are stored as picked, not read back from the RGB tone. Black and greys have no
    // hue in RGB, so reading back would lose the hue while dragging through them.
    e.hue = hsv.h;
    e.saturation = hsv.s;
    e.value = hsv.v;
    set_editor_tone(e, picker_colour(e));
    // While the player types in the hex field its text is left alone.
    if (!hex_focused) e.hex.text = hex_upper(picker_colour(e));
  }
  Rect current{{998, t + kSvTop}, {kPickInnerX1, t + kSvBottom}};
  paint_rect(p, current, rgb(picker_colour(e)));
  paint_rect_inner_outline(p, current, 1, Color{40, 40, 40, 40});

  Rect copy{{kSvX0, t + 244}, {894, t + 272}};
  if (accent_button(ui, p, theme, "com-copy", copy, "COPIAR", ButtonVariant::secondary)) {
    std::uint32_t c = picker_colour(e);
    // Lives beside the editor, not in it, so it survives NOVA and opening another palette. COLAR
    // uses this value; the system clipboard gets a copy for other programs.
    cui.copied_colour = c;
    ImGui::SetClipboardText(hex_upper(c).c_str());
    show_toast(app, now, hex_upper(c) + " copiada: use COLAR em outra parte.");
  }
  Rect paste{{902, t + 244}, {kPickInnerX1, t + 272}};
  // The button call comes first because it also draws the button; the second test then guards the
  // dereference when nothing was copied.
  if (accent_button(ui, p, theme, "com-paste", paste, "COLAR",
                    cui.copied_colour ? ButtonVariant::secondary : ButtonVariant::inactive) &&
      cui.copied_colour)
    put_colour(e, *cui.copied_colour);

  paint_text(p, {kSvX0, t + 284}, {}, "RECENTES", TextWeight::w800, 10.24f, theme.muted, 1);
  if (cui.recents.empty()) {
    paint_text(p, {kSvX0, t + 304}, {}, "As cores que você salvar aparecem aqui.", TextWeight::w600, 10.88f,
               theme.muted, 0);
  }
  for (std::size_t k = 0; k < std::min<std::size_t>(10, cui.recents.size()); ++k) {
    Rect sw{{kSvX0 + 22.4f * float(k), t + 302}, {kSvX0 + 22.4f * float(k) + 19, t + 321}};
    AreaHit in = hit_area(ui, p, ui_id("com-recent", std::int64_t(k)), sw);
    paint_rect(p, sw, rgb(cui.recents[k]));
    paint_rect_inner_outline(p, sw, 1, in.hovered ? kTextColor : Color{30, 30, 30, 30});
    if (in.clicked) put_colour(e, cui.recents[k]);
  }
}

}  // namespace

namespace {

// The page; a click on its action row goes to action.
float draw_editor(App& app, Gui& gui, const Theme& theme, const PageView& view, float top,
                  std::optional<EditorAction>& action) {
  CommunityUi& cui = app.community.ui;
  PaletteEditor& e = cui.editor;
  const Painter& p = view.painter;
  ImGuiContext& ui = view.ui;
  const float t = top;

  draw_live_preview(app, gui, theme, view, t);

  std::string_view modes[2] = {"SIMPLES", "AVANÇADO"};
  auto mode = segmented_chooser(ui, p, theme, "com-ed-mode", kRowsX0, t, modes, e.advanced ? 1 : 0, true, false);
  if (mode.clicked) switch_editor_mode(e, mode.index == 1);
  if (accent_button(ui, p, theme, "com-ed-new", {{kRowsX1 - kNewWidth, t + 1}, {kRowsX1, t + 29}}, "NOVA",
                    ButtonVariant::secondary)) {
    // Replaces the whole state, id included, so the next save is not tied to the palette that was
    // open.
    e = default_editor_palette();
    select_editor_slot(e, 1);
  }
  group_rows(ui, p, theme, e, t);
  auto hint = text_job(e.advanced ? kAdvancedHint : kSimpleHint, TextWeight::w600, 11.2f, theme.muted, 0,
                       kRowsX1 - kRowsX0, 15.0f);
  paint_galley(p, {kRowsX0, t + 318}, *p.type().layout(hint));

  // The picker takes the hex field's focus from the last frame.
  Rect hex_rect{{kSvX0, t + 200}, {kPickInnerX1, t + 234}};
  picker(ui, p, theme, cui, t, view.now, app, e.hex.focused);
  // Comes after the picker, so a colour picked in this frame already shows here. If an edit and a
  // leave arrive together, the edit must go first, since leaving rewrites the text from the
  // picker.
  HexEdit hex = hex_field(ui, p, theme, "com-hex", hex_rect, e.hex, "#RRGGBB", TextFilter::upper);
  if (hex.edited) edit_hex_field(e, std::string(e.hex.text));
  if (hex.left) leave_hex_field(e);

  text_field(ui, p, theme, "com-ed-name",
             {{page_area::kColumnLeft, t + kActionsTop}, {kNameX1, t + kActionsTop + kActionsHeight}}, 0, e.name,
             kPaletteNameMax, false, "Nome da cor");
  RowButton acts[3] = {{"SALVAR E LIGAR", ButtonVariant::primary},
                       {"EXPORTAR .JSON", ButtonVariant::secondary},
                       {"PUBLICAR", ButtonVariant::secondary}};
  auto act = button_row(ui, p, theme, "com-ed-acts", page_area::kColumnRight, t + kActionsTop, kActionsHeight, acts);
  // The button index is cast straight to the enum, so the order of acts must match EditorAction.
  if (act.clicked) action = EditorAction(act.index);
  Rect fmt_rect = paint_text(p, {page_area::kColumnLeft, t + kNoteTop}, {}, kColormakerFormat, TextWeight::w600, 11.52f,
                             theme.muted, 0);
  paint_text(p, {fmt_rect.max.x, t + kNoteTop}, {}, ": o .json exportado abre no Colormaker.", TextWeight::w600, 11.52f,
             theme.muted, 0);
  if (e.id) {
    bool linked = std::find(cui.linked_ids.begin(), cui.linked_ids.end(), *e.id) != cui.linked_ids.end();
    paint_text(p, {page_area::kColumnRight, t + kNoteTop}, {Anchor::right, Anchor::top},
               fmt::format("Editando uma cor salva neste PC ({})", linked ? "ligada" : "desligada"), TextWeight::w600,
               11.52f, theme.muted, 0);
  }
  return t + kHeight;
}

}  // namespace

// The && skips looking for the game process unless the action is save_and_link, the one whose
// toast depends on it.
void apply_palette_editor_action(App& app, double now, EditorAction action) {
  EditorContext ctx{engine_storage_dir(), app.play.engine_client,
                    action == EditorAction::save_and_link && is_game_running()};
  auto out = run_editor_action(app.community.ui, action, ctx);
  if (out.toast) show_toast(app, now, *out.toast);
  if (out.opened_folder) open_in_explorer(path_text(*out.opened_folder));
  if (out.to_publish_page) go_to_page(app, Page::publish);
}

// The click is held until the page is drawn, so saving or changing page can't alter state halfway
// through a frame.
float draw_palette_editor(App& app, Gui& gui, const Theme& theme, const PageView& view, float top) {
  std::optional<EditorAction> action;
  const float bottom = draw_editor(app, gui, theme, view, top, action);
  if (action) apply_palette_editor_action(app, view.now, *action);
  return bottom;
}

}  // namespace tl

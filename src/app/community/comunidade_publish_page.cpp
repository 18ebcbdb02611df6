/*
 * Lays out and draws the publish form in one pass per frame and turns its clicks into actions.
 * draw_publish_page first settles which own palette the form shows, then draws the left column
 * downwards, where a step's returned bottom places the next one, and the right column from the
 * same top. The typed text, chosen tags and legend live in CommunityUi and are edited directly
 * while drawing. Importing, the warning about full tags and sending are queued instead and run by
 * apply_publish_action after the last widget is drawn.
 */
#include "app/community/comunidade_publish_page.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_preview.h"
#include "app/community/comunidade_publish.h"
#include "app/community/comunidade_textures.h"
#include "app/community/comunidade_update.h"
#include "app/gui.h"
#include "core/unicode.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"

namespace tl {

// The page's two columns, in window points: the form on the left, its
// preview, rules and send button on the right.
namespace {
// kFormRight is also the wrap limit in tag_chip_layout, so moving the column moves the chips with
// it.
constexpr float kFormLeft = page_area::kColumnLeft, kFormRight = 672, kFormWidth = kFormRight - kFormLeft;  // 450
constexpr float kSideLeft = 692, kSideRight = page_area::kColumnRight, kSideWidth = kSideRight - kSideLeft;  // 346
}  // namespace

// A chip is its label plus 22 points and 28 high. Label widths 200, 200 and 50 give 222..444 on
// the first row; the second chip would run from 452 to 674, past 672, so it starts a new row 34
// lower, and the third follows it at 452..524.
std::vector<Rect> tag_chip_layout(const std::vector<float>& label_widths, float top) {
  std::vector<Rect> out;
  float x = kFormLeft, y = top;
  for (float lw : label_widths) {
    float w = lw + 22;
    // The second test keeps a chip wider than the column at the start of its row; without it such
    // a chip would first leave an empty row behind.
    if (x + w > kFormRight && x > kFormLeft) {
      x = kFormLeft;
      y += 34;
    }
    out.push_back({{x, y}, {x + w, y + 28}});
    x += w + 8;
  }
  return out;
}

// Removal comes before the limit test, so a chosen tag can still be taken off when the list is
// full. A refused tag leaves the list unchanged.
bool toggle_tag(std::vector<std::string>& tags, std::string_view tag) {
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
    std::erase(tags, std::string(tag));
    return true;
  }
  if (tags.size() >= kMaxTags) return false;
  tags.emplace_back(tag);
  return true;
}

// Returns a copy, so the rest of the frame does not depend on ui.local_palettes. With no own
// palette the stored id is cleared; with an unset or stale id the first own palette is loaded into
// the form, which is why this runs before the fields are drawn.
std::optional<LocalPalette> selected_publish_palette(CommunityUi& ui) {
  auto own = own_palettes(ui.local_palettes);
  if (own.empty()) {
    ui.publish_palette_id.reset();
    return std::nullopt;
  }
  for (const auto& p : own)
    if (ui.publish_palette_id == p.id) return p;
  load_publish_form(ui, own.front());
  return own.front();
}

// Wraps at the end: with three palettes and the last selected, (2 + 1) % 3 gives the first. An
// unknown selection counts as the first, so the second is returned, or the sole one when the list
// has one entry, since 1 % 1 is 0.
std::optional<LocalPalette> next_publish_palette(const std::vector<LocalPalette>& own,
                                                 const std::optional<std::string>& selected) {
  if (own.empty()) return std::nullopt;
  auto it = std::find_if(own.begin(), own.end(), [&](const LocalPalette& p) { return selected == p.id; });
  std::size_t next = it == own.end() ? 1 % own.size() : std::size_t(it - own.begin() + 1) % own.size();
  return own[next];
}

namespace {

constexpr std::size_t kBody1VD = 7;

// Dashes are 6 points long with gaps of 4. The four sides run corner to corner around the box,
// each starting with a dash, and a side of 60 points ends with the dash 50..56.
void dashed_box(const Painter& p, const Rect& r, Color c) {
  Painter::Draw d(p);
  auto side = [&](ImVec2 a, ImVec2 b) {
    float len = std::hypot(b.x - a.x, b.y - a.y);
    ImVec2 dir{(b.x - a.x) / len, (b.y - a.y) / len};
    for (float s = 0; s < len; s += 10) {
      // Cuts the last dash at the corner so that it does not stick out of the box.
      float e = std::min(s + 6, len);
      d->AddLine({a.x + dir.x * s, a.y + dir.y * s}, {a.x + dir.x * e, a.y + dir.y * e}, p.tint(c).packed(), 1.5f);
    }
  };
  side(r.min, {r.max.x, r.min.y});
  side({r.max.x, r.min.y}, r.max);
  side(r.max, {r.min.x, r.max.y});
  side({r.min.x, r.max.y}, r.min);
}

// One frame of the page; clicks go to actions.
struct Publish {
  // The members are filled by position in draw_publish_page, so their order here and there must
  // agree. The references hold for that one call.
  App& app;
  Gui& gui;
  const Theme& theme;
  const PageView& view;
  CommunityEnv env;
  std::optional<LocalPalette> palette;  // the one the form shows
  std::vector<PublishAction> actions;
};

// Step 1, the colour, with TROCAR and IMPORTAR; the bottom of its note.
float colour_step(Publish& f, float y0) {
  CommunityUi& ui = f.app.community.ui;
  const Painter& p = f.view.painter;
  const Theme& theme = f.theme;
  ImGuiContext& imgui = f.view.ui;
  const auto& palette = f.palette;
  auto own = own_palettes(ui.local_palettes);

  // 1: the colour.
  RowButton pick[2] = {{"TROCAR", own.size() < 2 ? ButtonVariant::inactive : ButtonVariant::secondary},
                       {"IMPORTAR", ButtonVariant::secondary}};
  draw_step_heading(p, y0, 1, "A COR", theme);
  Rect box{{kFormLeft, y0 + 24}, {kFormRight, y0 + 84}};
  paint_rect(p, box, theme.panel_dark);
  dashed_box(p, box, mix_rgb(theme.accent_live, 0.6f, theme.line));
  if (!palette) {
    paint_text(p, {238, y0 + 45}, {Anchor::left, Anchor::vcenter}, "Nenhuma cor tua neste PC ainda.", TextWeight::w800,
               13.6f, kTextColor, 0);
    paint_text(p, {238, y0 + 64}, {Anchor::left, Anchor::vcenter}, "Faça uma em CRIAR ou importe um arquivo.",
               TextWeight::w600, 12, theme.muted, 0);
  } else {
    draw_palette_figure(p, {{236, y0 + 38}, {276, y0 + 70}}, palette->colours);
    // The name and its suffix must stop 10 points before the buttons. The right edge 660 and the
    // labels in pick have to match the button_row call below, or the text would run under the
    // buttons.
    const float name_end = button_row_left(p, 660, pick) - 10;
    // The returned rectangle tells where the cut name ended; the suffix starts there and gets what
    // is left up to name_end.
    Rect nr = paint_text_cut(p, {288, y0 + 35}, {}, palette->name, TextWeight::w800, 14.08f, kTextColor, 0,
                             name_end - 288);
    paint_text_cut(p, {nr.max.x, nr.min.y + 1.5f}, {}, "  ·  minha cor", TextWeight::w600, 12.16f, theme.muted, 0,
                   name_end - nr.max.x);
    float cw = draw_chip(p, 288, y0 + 55, "OK", kOnline, mix_rgb(kOnline, 0.18f, theme.panel_dark));
    paint_text(p, {288 + cw + 8, y0 + 66}, {Anchor::left, Anchor::vcenter},
               fmt::format("30 de 30 cores  ·  {} KB", size_in_kb(palette->file_size)), TextWeight::w700, 11.52f,
               theme.muted, 0);
  }
  auto pb = button_row(imgui, p, theme, "com-pb-pick", 660, y0 + 40, 28, pick);
  // Repeats the condition that made TROCAR inactive. With a single palette next_publish_palette
  // would return that same one, and loading it again would refill the form. f.palette was copied
  // before this click, so the preview keeps the earlier palette for this frame.
  if (pb.clicked && pb.index == 0 && own.size() >= 2)
    if (auto next = next_publish_palette(own, ui.publish_palette_id)) load_publish_form(ui, *next);
  if (pb.clicked && pb.index == 1) f.actions.push_back(publish_action::Import{});
  return paint_text_wrapped(p, {kFormLeft, y0 + 90},
                            fmt::format("Uma cor tua (aba CRIAR ou o editor do jogo) ou um .json / .xml importado. {}.",
                                        "Formato de paleta do Velmora's Colormaker"),
                            TextWeight::w600, 11.52f, theme.muted, kFormWidth, 15.5f);
}

// Steps 2 to 4 from y2: name and description, made for, tags; the tags' bottom.
float form_steps(Publish& f, float y2) {
  CommunityUi& ui = f.app.community.ui;
  CommunityPageState& page = f.app.community.state;
  const Painter& p = f.view.painter;
  const Theme& theme = f.theme;
  ImGuiContext& imgui = f.view.ui;

  // 2: name and description.
  draw_step_heading(p, y2, 2, "NOME E DESCRIÇÃO", theme);
  // Backs the character counter to the right of the name field. The outline drawn after the field
  // spans both, so they read as one box.
  paint_rect(p, {{616, y2 + 24}, {kFormRight, y2 + 58}}, theme.panel_dark);
  text_field(imgui, p, theme, "com-pb-name", {{kFormLeft, y2 + 24}, {618, y2 + 58}}, 0, ui.publish_name,
             kPaletteNameMax, false, "Nome da cor");
  paint_rect_inner_outline(p, {{kFormLeft, y2 + 24}, {kFormRight, y2 + 58}}, 2, theme.line);
  // Counts code points, not bytes: "Maçã" shows 4 although it takes 6 bytes in UTF-8. Text that is
  // not valid UTF-8 falls back to its byte count. The 32 in the label is written out, so a change
  // of kPaletteNameMax has to be made there too.
  std::size_t chars = is_valid_utf8(ui.publish_name) ? code_point_count(ui.publish_name) : ui.publish_name.size();
  paint_text(p, {660, y2 + 41}, {Anchor::right, Anchor::vcenter}, fmt::format("{} / 32", chars), TextWeight::w700,
             11.52f, theme.muted, 0);
  text_field(imgui, p, theme, "com-pb-desc", {{kFormLeft, y2 + 66}, {kFormRight, y2 + 124}}, 0, ui.publish_description,
             280, true, "Descrição (opcional): o que ela tem de especial");

  // 3: made for.
  float y3 = y2 + 138;
  draw_step_heading(p, y3, 3, "FEITA PARA", theme);
  std::string_view fors[2] = {"TODAS AS LEGENDS", "UMA LEGEND"};
  auto chooser = segmented_chooser(imgui, p, theme, "com-pb-for", kFormLeft, y3 + 24, fors,
                                   ui.publish_one_legend ? 1 : 0, true, false);
  if (chooser.clicked) {
    // The rest of this function reads the new choice in the same frame. The picker opens by itself
    // if no legend was picked yet; an earlier pick is kept, and switching to TODAS closes the
    // picker without clearing it.
    ui.publish_one_legend = chooser.index == 1;
    ui.publish_legend_picker_open = chooser.index == 1 && ui.publish_legend == 0;
  }
  // Top of step 4 with the picker closed. An open picker starts at this height and pushes the tags
  // down by its own height plus 10: a picker 120 high moves them from y3 + 64 to y3 + 194.
  float y4 = y3 + 64;
  if (ui.publish_one_legend) {
    std::string text =
        ui.publish_legend < 1 ? std::string("ESCOLHER") : legend_name_from_info(*page.community, ui.publish_legend);
    float x = kFormLeft + chooser.width + 10;
    // Measured with the label's current text, so the button grows and shrinks with the legend's
    // name; 44 points are added around it.
    float w = text_width(p.type(), text, TextWeight::w800, 12.16f, 0.61f) + 44;
    if (accent_button(imgui, p, theme, "com-pb-leg", {{x, y3 + 24}, {x + w, y3 + 54}}, text, ButtonVariant::secondary))
      ui.publish_legend_picker_open = !ui.publish_legend_picker_open;
    if (ui.publish_legend_picker_open) {
      auto pick_legend = draw_legend_picker(*page.community, imgui, p, theme, "com-pb-legs", y3 + 64, kFormWidth, 3,
                                            ui.publish_legend, false);
      if (pick_legend.clicked) {
        ui.publish_legend = pick_legend.legend;
        // Picking closes the picker from the next frame on. It was already drawn in this one, so
        // its height still counts below.
        ui.publish_legend_picker_open = false;
      }
      y4 += pick_legend.height + 10;
    }
  }

  // 4: tags.
  draw_step_heading(p, y4, 4, fmt::format("ETIQUETAS  ·  ATÉ {}", kMaxTags), theme);
  std::vector<float> widths;
  // Weight, size and letter spacing must equal those of the paint_text call for the chips below,
  // otherwise the labels would not fit the measured boxes.
  for (auto tag : kKnownTags) widths.push_back(text_width(p.type(), tag_label(tag), TextWeight::w800, 11.2f, 0.6f));
  auto chips = tag_chip_layout(widths, y4 + 24);
  // Starts at the first row's top and grows with the lowest chip, so wrapped rows are included in
  // the returned bottom.
  float tags_bottom = y4 + 24;
  for (std::size_t i = 0; i < kKnownTags.size(); ++i) {
    const Rect& r = chips[i];
    tags_bottom = std::max(tags_bottom, r.max.y);
    AreaHit in = hit_area(imgui, p, ui_id(ui_id("com-tag"), kKnownTags[i]), r);
    // Read before the click is handled, so a clicked chip changes its look on the next frame.
    bool chosen = std::find(ui.publish_tags.begin(), ui.publish_tags.end(), kKnownTags[i]) != ui.publish_tags.end();
    if (chosen) {
      paint_rect(p, r, mix_rgb(theme.accent_live, 0.3f, theme.panel_dark));
      paint_rect_inner_outline(p, r, 2, theme.accent_live);
    } else {
      paint_rect_inner_outline(p, r, 2, in.hovered ? theme.muted : theme.line);
    }
    paint_text(p, r.center(), {Anchor::hcenter, Anchor::vcenter}, tag_label(kKnownTags[i]), TextWeight::w800, 11.2f,
               chosen || in.hovered ? kTextColor : theme.muted, 0.6f);
    // toggle_tag edits the list at once; its refusal becomes an action, because the message is
    // shown after the page is drawn.
    if (in.clicked && !toggle_tag(ui.publish_tags, kKnownTags[i])) f.actions.push_back(publish_action::TagsFull{});
  }
  return tags_bottom;
}

// The right column's preview and its colour strip under it.
void preview(Publish& f, float y0) {
  CommunityUi& ui = f.app.community.ui;
  CommunityPageState& page = f.app.community.state;
  const Painter& p = f.view.painter;
  const Theme& theme = f.theme;
  const auto& palette = f.palette;
  paint_text(p, {kSideLeft, y0 + 8}, {Anchor::left, Anchor::vcenter}, "COMO ELA FICA", TextWeight::w800, 11.2f,
             theme.muted, 1);
  Rect pv{{kSideLeft, y0 + 24}, {kSideRight, y0 + 212}};
  if (!palette) {
    paint_rect(p, pv, theme.panel_dark);
  } else {
    // Stays false if there is no skins index, no legend, no skin for it or no recoloured texture.
    // The palette card below then takes the place of the skin picture.
    bool drawn = false;
    if (auto index = current_skins_index(f.app)) {
      std::optional<std::int64_t> legend;
      // A legend chosen in the form wins. Otherwise pick_legend_for_item decides from the index
      // rows and the palette's mod.
      if (ui.publish_one_legend && ui.publish_legend > 0)
        legend = ui.publish_legend;
      else
        legend = pick_legend_for_item(index->rows, palette->mod);
      if (legend) {
        if (auto skin = first_skin_of_legend(index->rows, *legend)) {
          if (auto tex = recoloured_preview(f.app, f.gui, *index, skin->id, palette->colours, f.view.now)) {
            draw_image_card(p.with_clip(pv), pv, palette->colours[kBody1VD], card_image(tex), theme.panel,
                            theme.panel_dark);
            drawn = true;
          }
        }
      }
    }
    if (!drawn) {
      std::optional<CardImage> image;
      // A palette with a published number and known previews shows its first one. A null texture
      // makes card_image return none, and the card is drawn without a picture.
      if (palette->mod >= 1 && item_preview_count(*page.community, palette->mod) > 0)
        image = card_image(preview_texture(page, palette->mod, 0));
      draw_palette_card(p, pv, palette->colours, image, theme.panel, theme.panel_dark);
    }
  }
  paint_rect(p, {{kSideLeft, y0 + 212}, {kSideRight, y0 + 242}}, theme.panel_dark);
  if (palette) {
    // Groups start 55.33 points apart and fill 49.33 of that, leaving 6 between them. The colours
    // of a group share its width, so a group of 5 has cells about 9.87 wide.
    for (std::size_t k = 0; k < kPaletteGroupCount; ++k) {
      const auto& g = kPaletteGroups[k];
      float gx = 699 + float(k) * 55.333332f, cell = 49.333332f / float(g.count);
      for (std::size_t j = 0; j < g.count; ++j)
        paint_rect(p, {{gx + float(j) * cell, y0 + 219}, {gx + float(j + 1) * cell, y0 + 235}},
                   rgb(palette->colours[g.first + j]));
    }
  }
  // Drawn last so that the line lies over both the picture and the strip.
  paint_rect_inner_outline(p, {{kSideLeft, y0 + 24}, {kSideRight, y0 + 242}}, 1, theme.line);
}

// The rules and the send button; the column's bottom.
float rules_and_send(Publish& f, float y0) {
  CommunityUi& ui = f.app.community.ui;
  CommunityPageState& page = f.app.community.state;
  const Painter& p = f.view.painter;
  const Theme& theme = f.theme;
  const auto& palette = f.palette;

  const char* rules[3] = {"Só as 30 cores, o nome e a descrição sobem. Nenhum arquivo do jogo.",
                          "Aparece pra todo mundo na hora (no jogo, pra quem joga com JOGAR > Cliente em ENGINE).",
                          "Nome ofensivo ou cor copiada de outra pessoa sai."};
  float rt = y0 + 256;
  // The box is painted before its text, so its height has to be known first: 40 for heading and
  // margins, plus every rule's height and 6. Three rules of 32 give 154, and the last text ends 12
  // points above the edge.
  float rules_h = 40;
  std::vector<std::shared_ptr<const Galley>> galleys;
  for (const char* r : rules) {
    // The wrap width 302 takes the text from x 720 to 1022, inside the column's right edge. The
    // laid out galleys are kept and painted below, so measuring and painting cannot disagree.
    galleys.push_back(p.type().layout(text_job(r, TextWeight::w600, 11.84f, kTextColor, 0, 302, 16.0f)));
    rules_h += galleys.back()->size.y + 6;
  }
  paint_rect(p, {{kSideLeft, rt}, {kSideRight, rt + rules_h}}, theme.panel_dark);
  paint_rect_inner_outline(p, {{kSideLeft, rt}, {kSideRight, rt + rules_h}}, 1, theme.line);
  paint_text(p, {706, rt + 12}, {}, "ANTES DE PUBLICAR", TextWeight::w800, 10.88f, theme.muted, 1);
  float t = rt + 34;
  for (const auto& g : galleys) {
    paint_rect(p, {{707, t + 5}, {712, t + 10}}, theme.accent_live);
    paint_galley(p, {720, t}, *g);
    t += g->size.y + 6;
  }
  float b = rt + rules_h + 14;
  bool busy = false;
  {
    // publish_busy is read under the community's lock. The flag is copied so that the lock is
    // released before drawing goes on.
    std::lock_guard lock(page.community->mu);
    busy = page.community->publish_busy;
  }
  const char* send = busy ? "PUBLICANDO…" : ui.publish_mod < 1 ? "PUBLICAR" : "PUBLICAR NOVA VERSÃO";
  bool can = palette && page.account_token && !busy;
  // The button call stands before the test of can, so the button is drawn in its inactive form too
  // while its click has no effect. Send carries a copy of the palette shown this frame.
  if (accent_button(f.view.ui, p, theme, "com-pb-send", {{kSideLeft, b}, {kSideRight, b + 38}}, send,
                    can ? ButtonVariant::primary : ButtonVariant::inactive) &&
      can)
    f.actions.push_back(publish_action::Send{*palette});
  float right_bottom = b + 38;
  // One note at most appears under the button, and the missing account comes first, since nothing
  // can be sent without a token. The note's bottom then replaces the button's as the column's end.
  if (!page.account_token)
    right_bottom =
        paint_text_wrapped(p, {kSideLeft, b + 46}, kNotLinkedHint, TextWeight::w700, 11.84f, kGold, kSideWidth, 16);
  else if (ui.publish_mod >= 1)
    right_bottom = paint_text_wrapped(p, {kSideLeft, b + 46},
                                      "Nova versão: troca a que está publicada (as imagens antigas saem).",
                                      TextWeight::w600, 11.52f, theme.muted, kSideWidth, 15);
  return right_bottom;
}

}  // namespace

// Send is handled by the final else, which reads a.palette. A new kind of action therefore needs a
// branch of its own before it.
void apply_publish_action(App& app, const CommunityEnv& env, double now, const PublishAction& action) {
  CommunityUi& ui = app.community.ui;
  CommunityPageState& page = app.community.state;
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, publish_action::Import>)
          start_palette_import_dialog(page, env);
        else if constexpr (std::is_same_v<T, publish_action::TagsFull>)
          show_toast(app, now, fmt::format("No máximo {} etiquetas.", kMaxTags));
        else
          publish_palette(ui, page, env, a.palette);
      },
      action);
}

float draw_publish_page(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0) {
  // Selecting the palette may load the form, so it has to happen before form_steps shows the
  // fields.
  Publish f{app, gui, theme, view, community_env(app, gui), selected_publish_palette(app.community.ui), {}};
  // colour_step runs first as the argument, and its bottom plus 16 is where step 2 begins.
  const float tags_bottom = form_steps(f, colour_step(f, y0) + 16);
  preview(f, y0);
  const float right_bottom = rules_and_send(f, y0);
  // The widgets are finished here, so an action cannot change the state halfway through the
  // drawing.
  for (const PublishAction& a : f.actions) apply_publish_action(app, f.env, view.now, a);
  // The longer column decides where the page ends.
  return std::max(right_bottom, tags_bottom);
}

}  // namespace tl

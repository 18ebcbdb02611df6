#include "app/community/comunidade_preview.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "app/app.h"
#include "app/community/comunidade_cards.h"
#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_textures.h"
#include "app/frame/page_area.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "app/gui.h"
#include "skins/skins.h"
#include "skins/textures.h"

namespace tl {

namespace {

constexpr std::size_t kBody1VD = 7;

// The live preview: a box at the column's left edge, its image on top, the
// legend and skin choosers below; y from the box's top. The skin stands in
// the image like a card's picture: on a floor 10 above the image's bottom,
// 8 inside its other edges, centred.
struct LiveLayout {
  float left = page_area::kColumnLeft, right = 454, height = 372, image_h = 298;
  float inset = 10;
  float in_left = left + inset, in_right = right - inset;  // chip and choosers: 232, 444
  float chip_y = inset, legend_top = 304, legend_bottom = 332, skin_top = 336, skin_bottom = 364;
  float tint_mix = 0.3f;  // of the palette's tone over the panel, at the gradient's top
  float skin_inset = 8, skin_floor = 10;
  float skin_centre = (left + right) / 2;              // 338
  float skin_w = right - left - 2 * skin_inset;        // 216
  float skin_h = image_h - (skin_inset + skin_floor);  // 280
  float skin_foot = image_h - skin_floor;              // 288
};
constexpr LiveLayout kLive;

// The flat preview when there is no skin to show, from the box's top-left
// corner: the chip, the gem on its shadow, the six groups' tone strips with
// their short names, and the caption at the bottom, 12 inside the sides.
struct FlatLayout {
  float chip = 10;                                    // the chip's inset from the corner
  float gem_w = 150, gem_top = 52, gem_bottom = 172;  // the gem, centred
  float shadow_y = 178, shadow = 0.42f;               // the shadow's centre; its radius × the gem's width
  float margin = 12;
  float strip_top = 196, strip_h = 100, strip_gap = 2, strip_overlap = 0.5f;  // gap each side of a strip
  float name_top = 302, name_size = 9.6f, name_spacing = 0.4f;
  float caption_rise = 40, caption_size = 10.88f, caption_line = 14.0f;  // rise: its top above the box's bottom
};
constexpr FlatLayout kFlat;

// A skin's pixel planes: RGBA, then each pixel's palette slot and its weight.
// A pixel gives its tone to a click when it is this opaque, its slot one of
// the palette's and its weight above the floor.
constexpr std::size_t kPixelBytes = 4;
constexpr std::uint8_t kPickAlpha = 128, kLastSlot = 30, kPickWeightAbove = 95;
constexpr const char* kFlatCaption = "A legend com a cor aparece no jogo, em qualquer legend e skin.";
constexpr const char* kGroupShort[kPaletteGroupCount] = {"CAB", "C1", "C2", "ESP", "ROU", "ARM"};

const SkinRow* row_of(const std::vector<SkinRow>& rows, std::int64_t skin) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const SkinRow& r) { return r.id == skin; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace

std::shared_ptr<const SkinsIndex> current_skins_index(const App& app) {
  std::optional<std::string> build;
  if (auto* swf = std::get_if<SwfInspection>(&app.snapshot.game_file)) build = swf->build;
  if (!build) return nullptr;
  return skins_index(build, app.settings);
}

std::optional<std::pair<std::int64_t, std::int64_t>> live_preview_choice(
    const std::vector<SkinRow>& rows, const std::optional<std::pair<std::int64_t, std::int64_t>>& stored,
    std::int64_t editor_legend) {
  if (stored && row_of(rows, stored->second)) return stored;
  if (editor_legend != 0) {
    if (auto skin = first_skin_of_legend(rows, editor_legend)) return std::pair{editor_legend, skin->id};
  }
  auto legends = catalog_legends(rows);
  if (legends.empty()) return std::nullopt;
  auto pick = legends.front().first;
  for (const auto& [id, name] : legends) {
    if (name.starts_with("BÖDVAR") || name.starts_with("BODVAR")) {
      pick = id;
      break;
    }
  }
  auto skin = first_skin_of_legend(rows, pick);
  if (!skin) return std::nullopt;
  return std::pair{pick, skin->id};
}

Rect live_image_place(float t, const DecodedSkin& skin) {
  float w = float(skin.width), h = float(skin.plane_height);
  float s = std::min(kLive.skin_w / w, kLive.skin_h / h);
  const float cx = kLive.skin_centre, foot = t + kLive.skin_foot;
  return {{cx - w * s / 2, foot - h * s}, {cx + w * s / 2, foot}};
}

std::optional<std::size_t> tone_under(const DecodedSkin& skin, const Rect& place, ImVec2 point) {
  if (skin.width == 0 || skin.plane_height == 0 || !place.contains(point)) return std::nullopt;
  float s = place.width() / float(skin.width);
  if (s <= 0) return std::nullopt;
  auto px = std::uint64_t((point.x - place.min.x) / s), py = std::uint64_t((point.y - place.min.y) / s);
  if (px >= skin.width || py >= skin.plane_height) return std::nullopt;
  std::size_t plane = std::size_t(skin.width) * skin.plane_height * kPixelBytes;
  std::size_t at = (std::size_t(py) * skin.width + px) * kPixelBytes;
  if (skin.pixels.size() < plane * 3) return std::nullopt;
  if (skin.pixels[at + 3] < kPickAlpha) return std::nullopt;
  std::uint8_t slot = skin.pixels[plane + at];
  std::uint8_t weight = skin.pixels[2 * plane + at];
  if (slot < 1 || slot > kLastSlot || weight <= kPickWeightAbove) return std::nullopt;
  return slot;
}

TextureHandle recoloured_preview(App& app, const Gui& gui, const SkinsIndex& index, std::int64_t skin,
                                 const PaletteColours& colours, double now) {
  TextureMaker make = [](const std::string&, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
    return make_gui_texture(w, h, rgba, true);
  };
  return recoloured_preview_texture(app.community.ui.recoloured, make, gui.repaint_handle(), index, skin, colours,
                                    now);
}

void draw_editor_preview(const Painter& p, Color muted, const Rect& r, const PaletteColours& colours) {
  float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  const FlatLayout& f = kFlat;
  draw_chip(p, x0 + f.chip, y0 + f.chip, "PRÉVIA", kTextColor, kBlack160);
  float cx = r.center().x;
  paint_card_shadow(p, cx, y0 + f.shadow_y, f.shadow * f.gem_w);
  draw_palette_figure(p, {{cx - f.gem_w / 2, y0 + f.gem_top}, {cx + f.gem_w / 2, y0 + f.gem_bottom}}, colours);
  float inner_w = x1 - x0 - 2 * f.margin;
  float c = inner_w / float(kPaletteGroupCount);
  for (std::size_t g = 0; g < kPaletteGroupCount; ++g) {
    const auto& group = kPaletteGroups[g];
    float gx = x0 + f.margin + float(g) * c;
    float step = f.strip_h / float(group.count);
    for (std::size_t k = 0; k < group.count; ++k) {
      float y = y0 + f.strip_top + float(k) * step;
      paint_rect(p, {{gx + f.strip_gap, y}, {gx + f.strip_gap + c - 2 * f.strip_gap, y + step + f.strip_overlap}},
                 rgb(colours[group.first + k]));
    }
    paint_text(p, {gx + c / 2, y0 + f.name_top}, {Anchor::hcenter, Anchor::top}, kGroupShort[g], TextWeight::w800,
               f.name_size, muted, f.name_spacing);
  }
  auto caption = text_job(kFlatCaption, TextWeight::w600, f.caption_size, muted, 0, inner_w, f.caption_line);
  paint_galley(p, {x0 + f.margin, y1 - f.caption_rise}, *p.type().layout(caption));
}

void draw_live_preview(App& app, Gui&, const Theme& theme, const PageView& view, float t) {
  CommunityUi& cui = app.community.ui;
  const PaletteColours& colours = cui.editor.colours;
  const Painter& p = view.painter;
  Rect box{{kLive.left, t}, {kLive.right, t + kLive.height}};
  GradientStop stops[2] = {{0, mix_rgb(rgb(colours[kBody1VD]), kLive.tint_mix, theme.panel)}, {1, theme.panel_dark}};
  paint_gradient_rect(p, box, true, stops);
  paint_rect_inner_outline(p, box, 1, theme.line);

  auto index = current_skins_index(app);
  if (!index || catalog_legends(index->rows).empty()) {
    draw_editor_preview(p, theme.muted, box, colours);
    return;
  }
  cui.live_choice = live_preview_choice(index->rows, cui.live_choice, cui.editor.legend);
  if (!cui.live_choice) {
    draw_editor_preview(p, theme.muted, box, colours);
    return;
  }
  auto [legend, skin] = *cui.live_choice;

  if (!cui.live_texture || cui.live_skin != skin || cui.live_colours != colours) {
    if (auto decoded = get_or_request_skin(*index, skin)) {
      auto pixels = recolour_skin(*decoded, colours);
      cui.live_texture = replace_gui_texture(cui.live_texture, decoded->width, decoded->plane_height, pixels);
      cui.live_skin_data = decoded;
      cui.live_skin = skin;
      cui.live_colours = colours;
    }
  }
  bool shown = cui.live_texture && cui.live_skin == skin;
  const Rect image{{kLive.left, t}, {kLive.right, t + kLive.image_h}};
  draw_image_card(p.with_clip(image), image, colours[kBody1VD],
                  shown ? card_image(cui.live_texture) : std::nullopt, theme.panel, theme.panel_dark);
  draw_chip(p, kLive.in_left, t + kLive.chip_y, "AO VIVO", kTextColor, kBlack160);

  // Tone picking reads the pixels the texture was made from, held beside it.
  if (shown && cui.live_skin_data) {
    const auto& decoded = *std::static_pointer_cast<const DecodedSkin>(cui.live_skin_data);
    Rect place = live_image_place(t, decoded);
    AreaHit in = hit_area(view.ui, p, ui_id("com-live-pick"), place);
    auto slot = tone_under(decoded, place, p.canvas().mouse());
    if (in.hovered) ImGui::SetMouseCursor(slot ? ImGuiMouseCursor_ResizeAll : ImGuiMouseCursor_Arrow);
    if (in.clicked && slot) {
      std::size_t n = cui.editor.advanced ? *slot - 1 : group_of_slot(*slot - 1);
      select_editor_slot(cui.editor, n);
    }
  }

  const SkinRow* row = row_of(index->rows, skin);
  const Rect legend_at{{kLive.in_left, t + kLive.legend_top}, {kLive.in_right, t + kLive.legend_bottom}};
  const Rect skin_at{{kLive.in_left, t + kLive.skin_top}, {kLive.in_right, t + kLive.skin_bottom}};
  int leg = dropdown(view.ui, p, theme, "com-live-leg", legend_at, "LEGEND", row ? row->legend_name : "");
  int sk = dropdown(view.ui, p, theme, "com-live-skin", skin_at, "SKIN", row ? skin_display_name(*row) : "");
  if (leg != 0 || sk != 0) cui.live_choice = step_legend(index->rows, legend, skin, leg != 0, leg + sk);
}

}  // namespace tl

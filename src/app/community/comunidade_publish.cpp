/*
 * Turns the publish form into a request and hands it to a worker thread, and lays out and draws
 * the grid of legends. The form is filled from a local palette, checked while its JSON body is
 * built, then copied with the palette's colours into a job that the worker owns. State shared with
 * the worker is touched only under the community mutex, which is held briefly. The grid's height
 * and cells come from separate functions that must agree on the same spacing.
 */
#include "app/community/comunidade_publish.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/unicode.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/thread.h"

namespace tl {

using nlohmann::json;

// A palette with no legend (0) switches the form to all legends. The server id is copied too,
// because publish_body uses it to decide whether the body names an existing item.
void load_publish_form(CommunityUi& ui, const LocalPalette& palette) {
  ui.publish_palette_id = palette.id;
  ui.publish_name = palette.name;
  ui.publish_mod = palette.mod;
  ui.publish_legend = palette.legend;
  ui.publish_one_legend = palette.legend > 0;
}

std::vector<LocalPalette> own_palettes(const std::vector<LocalPalette>& palettes) {
  std::vector<LocalPalette> out;
  for (const auto& p : palettes)
    if (p.source == "criada") out.push_back(p);
  return out;
}

// Parts are not trimmed, so "a, b" tests "a" and " b". Repeated tags are kept and each counts
// towards the limit; a limit of 0 gives an empty list.
std::vector<std::string> known_tags_in(std::string_view text, std::size_t limit) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() < limit) {
    std::size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (std::find(kKnownTags.begin(), kKnownTags.end(), part) != kKnownTags.end()) out.emplace_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Text that is not valid UTF-8 is returned unchanged, so unicode_trim only gets valid input.
static std::string trimmed(std::string_view text) {
  return is_valid_utf8(text) ? std::string(unicode_trim(text)) : std::string(text);
}

Result<json> publish_body(const CommunityUi& ui, const LocalPalette& palette) {
  std::string name = trimmed(ui.publish_name);
  // Counted in code points after trimming, so "é" is one letter although it takes two bytes.
  if (code_point_count(name) < 2) return std::unexpected(std::string(kNameTooShort));
  if (ui.publish_one_legend && ui.publish_legend == 0) return std::unexpected(std::string(kChooseLegend));
  json body = json::object();
  body["name"] = name;
  body["description"] = trimmed(ui.publish_description);
  body["legend"] = ui.publish_one_legend ? ui.publish_legend : 0;
  body["tags"] = ui.publish_tags;
  body["palette"] = write_palette_json(name, palette.colours);
  body["previews"] = json::array();
  // Without a server id the key is left out altogether rather than sent as 0.
  if (ui.publish_mod > 0) body["id"] = ui.publish_mod;
  return body;
}

void publish_palette(CommunityUi& ui, CommunityPageState& page, const CommunityEnv& env, const LocalPalette& palette) {
  if (!page.account_token) return;
  auto body = publish_body(ui, palette);
  if (!body) {
    std::lock_guard lock(page.community->mu);
    page.community->message = body.error();
    return;
  }
  {
    // Set before the worker starts, so this write cannot land after one the worker makes.
    std::lock_guard lock(page.community->mu);
    page.community->publish_busy = true;
  }
  PalettePublish job;
  job.base = env.base;
  job.token = *page.account_token;
  job.storage = env.storage;
  job.local_id = palette.id;
  job.name = (*body)["name"].get<std::string>();
  job.colours = palette.colours;
  job.legend = (*body)["legend"].get<std::int64_t>();
  // Moved last: the name and legend above are read out of the body first.
  job.body = std::move(*body);
  CommunityLink link{page.community, env.repaint};
  start_worker([link, job = std::move(job)] { publish_palette_worker(link, job); });
}

// ---- The legends grid ----

std::vector<LegendRow> legend_picker_entries(const json& info, bool with_all) {
  auto rows = legend_rows(info);
  std::stable_sort(rows.begin(), rows.end(), [](const LegendRow& a, const LegendRow& b) { return a.name < b.name; });
  // Inserted after the sort, which would otherwise place it among the names.
  if (with_all) rows.insert(rows.begin(), LegendRow{0, "TODAS"});
  return rows;
}

float legend_picker_height(std::size_t entries, std::size_t columns) {
  // Rounds up: 13 entries in 6 columns give (13 + 5) / 6 = 3 rows, 100 high. No entries still give
  // one row, room for the notice. columns must not be 0.
  std::size_t rows = std::max<std::size_t>(1, (entries + columns - 1) / columns);
  return float(rows) * 30 + 10;
}

std::vector<LegendCell> legend_picker_cells(const std::vector<LegendRow>& entries, float top, float width,
                                            std::size_t columns) {
  // 8 of padding on both sides and 6 between cells: width 640 with 6 columns gives (624 - 30) / 6
  // = 99.
  float c = ((width - 16) - float(columns - 1) * 6) / float(columns);
  std::vector<LegendCell> cells;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    float x = 230 + float(i % columns) * (c + 6);
    float y = top + 8 + float(i / columns) * 30;
    cells.push_back({{{x, y}, {x + c, y + 24}}, entries[i].id, entries[i].name});
  }
  return cells;
}

LegendPick draw_legend_picker(CommunityShared& shared, ImGuiContext& ui, const Painter& p, const Theme& theme,
                              std::string_view id, float top, float width, std::size_t columns,
                              std::int64_t selected, bool with_all) {
  std::optional<json> info;
  {
    // The reply is copied so that the lock is not held while drawing.
    std::lock_guard lock(shared.mu);
    info = shared.info;
  }
  bool any_legend = info && !legend_rows(*info).empty();
  // With no legends the list stays empty even when with_all is set, so "TODAS" never stands alone.
  auto entries = any_legend ? legend_picker_entries(*info, with_all) : std::vector<LegendRow>{};
  LegendPick pick;
  pick.height = legend_picker_height(entries.size(), columns);
  Rect panel{{222, top}, {222 + width, top + pick.height}};
  paint_rect(p, panel, theme.panel_dark);
  paint_rect_inner_outline(p, panel, 1, theme.line);
  if (!any_legend) {
    paint_text(p, {234, panel.center().y}, {Anchor::left, Anchor::vcenter}, "Sem a lista de legends do servidor.",
               TextWeight::w600, 12, theme.muted, 0);
    return pick;
  }
  for (const auto& cell : legend_picker_cells(entries, top, width, columns)) {
    AreaHit in = hit_area(ui, p, ui_id(ui_id(id), std::to_string(cell.id)), cell.rect);
    bool chosen = cell.id == selected;
    if (chosen) {
      paint_rect(p, cell.rect, theme.accent_live);
    } else if (in.hovered) {
      paint_rect(p, cell.rect, theme.panel);
    }
    auto job = text_job(cell.name, TextWeight::w800, 10.88f, chosen ? theme.on_accent : kTextColor, 0.4f,
                        cell.rect.width() - 8, std::nullopt, 1);
    auto galley = p.type().layout(job);
    ImVec2 c = cell.rect.center();
    paint_galley(p, {c.x - galley->size.x / 2, c.y - galley->size.y / 2}, *galley);
    if (in.clicked) {
      // The flag is needed because legend 0 is both "TODAS" and the value when nothing was
      // clicked.
      pick.clicked = true;
      pick.legend = cell.id;
    }
  }
  return pick;
}

}  // namespace tl

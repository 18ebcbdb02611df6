/*
 * Turns community item data into what the pages show: Portuguese count, size and date texts, the
 * legend and skin an item is previewed on, and painted card pictures. Item fields are read through
 * json_i64 and json_text, which answer with a fallback for a missing or wrongly typed member, so a
 * malformed reply degrades to zeros and blanks. The card painters lay down the gradient first,
 * then a shadow where there is one, then the image or gem, because later shapes cover earlier
 * ones. Nothing is kept between calls. Functions given CommunityShared lock its mutex themselves,
 * so a caller must not already hold it.
 */
#include "app/community/comunidade_cards.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "app/frame/page_area.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace tl {

namespace {

using nlohmann::json;

// Slots the painters colour with (their places in the palette's slot order).
constexpr std::size_t kHair = 1, kBody1 = 5, kBody1VD = 7, kBody2 = 11, kSpecial = 17, kClothLt = 22, kWeapon = 27;

Color slot_colour(const PaletteColours& c, std::size_t slot) { return rgb(c[slot]); }

// Counting and dates.
constexpr std::int64_t kThousand = 1000, kMillion = 1000000;
constexpr std::int64_t kBrasiliaOffset = 3 * 3600;  // UTC−3, in seconds
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kKb = 1024;

// The publish form's numbered heading: a square on the column's left edge
// holding the step's number, its label 10 points right of the square.
struct StepHeadingLayout {
  float left = page_area::kColumnLeft, square = 16;
  float label_x = left + square + 10;  // 248
  float number_size = 10.24f, label_size = 11.2f, label_spacing = 1;
  float fill_mix = 0.3f;  // of the accent into the dark panel
};
constexpr StepHeadingLayout kStep;

// A card's picture: a palette card's image fits 8 points inside every edge,
// an image card's stands on a floor 10 above the card's bottom with 8 on the
// other sides; a shadow lies under either.
struct CardPictureLayout {
  float inset = 8, floor = 10;
  float tint_mix = 0.35f;  // of the tint into the card colour, at the gradient's top
  // The gem's size g is the smaller of these shares of the card's width and
  // height; it spans 0.625 g each side of the centre and is g high.
  float gem_width = 0.5f, gem_height = 0.62f, gem_half_width = 0.625f;
  float gem_shadow = 0.525f, gem_shadow_drop = 4;  // radius × g; its centre below the gem
  // An image's shadow: 2 above the image's bottom, its radius 0.42 × the
  // smaller of the image's width and 0.8 × its height.
  float image_shadow_rise = 2, image_shadow = 0.42f, image_shadow_height = 0.8f;
};
constexpr CardPictureLayout kPicture;

// The faceted gem, in shares of its box: the shoulder line, the top edge's
// outer and inner corners each side of the centre.
struct GemFigure {
  float shoulder = 0.34f, outer = 0.27f, inner = 0.16f;
  float edge_width = 1.2f;
  Color shade{28, 28, 28, 28}, edge{0, 0, 0, 110};
};
constexpr GemFigure kGem;

// The ground shadow: rings shrinking toward the centre, each flattened to an ellipse.
struct ShadowLayout {
  int rings = 5, steps = 32;
  float shrink = 0.16f, flatten = 0.16f;
  Color ring{0, 0, 0, 22};
};
constexpr ShadowLayout kShadow;
constexpr float kTurn = 6.2831853f;  // a full circle, radians

// The tag chip: its text with 8 points each side, 22 high.
struct ChipLayout {
  float pad = 16, height = 22;
  float text_size = 10.88f, spacing = 0.65f;
};
constexpr ChipLayout kChip;

constexpr Color kOpaqueWhite{255, 255, 255, 255};

// The unsigned test has to come first, because nlohmann also reports unsigned numbers as integers
// and a value above INT64_MAX would turn negative in the signed read. Such a value gives nullopt,
// and so does a float, even a whole one like 3.0.
std::optional<std::int64_t> as_i64(const json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};
// Counts from 1 March of year 0, so a leap day falls at the end of its year and needs no special
// case. Day 0 traces as z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1,
// month 1 and year 1969 + 1 = 1970.
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  // An era is 400 years, or 146097 days. Subtracting 146096 from a negative z makes the truncating
  // division round down, which keeps doe within 0 to 146096 for dates before year 0.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = unsigned(z - era * 146097);
  // The corrections take out the leap days passed so far in the era, so dividing by 365 gives a
  // year from 0 to 399.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = std::int64_t(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0. Five months starting in March last 153 days, and this
  // fraction reproduces the pattern of 30 and 31 day months without a table.
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  return {y + (m <= 2), m, d};
}

// Rounds toward minus infinity where C++ division truncates toward zero. With -1 second and 86400
// the result is -1, the day before the epoch, not 0. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// n must be above zero; step_legend returns early on an empty list for that reason. The second
// modulo repairs a negative remainder: pos 0, step -1 and n 5 give -1, then 4.
std::size_t wrap_index(std::size_t pos, int step, std::size_t n) {
  auto m = std::int64_t(n);
  return std::size_t(((std::int64_t(pos) + step) % m + m) % m);
}

// When closed, the last point is joined back to the first, so callers don't repeat the starting
// point.
void stroke(const Painter& p, std::span<const ImVec2> points, bool closed, float width, Color c) {
  if (!p.visible()) return;
  Painter::Draw d(p);
  d->AddPolyline(points.data(), int(points.size()), p.tint(c).packed(), closed ? ImDrawFlags_Closed : 0, width);
}

}  // namespace

// Values under 1000, negative ones included, come out as plain digits. The cut keeps 999999 at
// "999,9 mil", so it does not become "1000 mil" just before the unit changes to "mi".
std::string format_compact_count(std::int64_t n) {
  if (n < kThousand) return std::to_string(n);
  double divisor = double(n < kMillion ? kThousand : kMillion);
  const char* word = n < kMillion ? "mil" : "mi";
  // The floor runs before formatting because "{:.1f}" would round. 1999 becomes 19.99, then 19,
  // then 1.9, where formatting 1.999 directly would show 2.0.
  double v = std::floor(double(n) / divisor * 10.0) / 10.0;
  std::string text = fmt::format("{:.1f}", v);
  std::replace(text.begin(), text.end(), '.', ',');
  // A whole value loses its decimal, so 1000 reads "1 mil" and not "1,0 mil".
  if (text.ends_with(",0")) text.resize(text.size() - 2);
  return text + " " + word;
}

// The formatter takes a signed number, so group_thousands or format_compact_count can be passed as
// it is. The noun is chosen from the raw count, not from the formatted text.
std::string format_count_noun(std::uint64_t n, std::string_view singular, std::string_view plural,
                              const std::function<std::string(std::int64_t)>& number) {
  return fmt::format("{} {}", number(std::int64_t(n)), n == 1 ? singular : plural);
}

std::string format_date_brt(std::int64_t unix_seconds) {
  static constexpr const char* kMonths[12] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                              "jul", "ago", "set", "out", "nov", "dez"};
  // Saturating: a time near the type's lower end stays a (very old) date.
  std::int64_t shifted = unix_seconds < INT64_MIN + kBrasiliaOffset ? INT64_MIN : unix_seconds - kBrasiliaOffset;
  // Floor division puts times before the epoch on the right day. 3600 shifts to -7200, which is
  // day -1, and prints "31 dez 1969".
  CivilDate d = civil_from_days(floor_div(shifted, kSecondsPerDay));
  return fmt::format("{} {} {}", d.day, kMonths[d.month - 1], d.year);
}

std::string group_thousands(std::int64_t n) {
  // Negating in unsigned arithmetic is defined for INT64_MIN too, whose magnitude has no signed
  // 64-bit form.
  std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in wherever the digits still to come are a multiple of three. For 1234567 that is
    // before index 1, with six left, and before index 4, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Adding 1023 before the division rounds up: 1024 bytes give 1 and 1025 give 2.
std::uint64_t size_in_kb(std::uint64_t bytes) { return bytes == 0 ? 1 : (bytes + kKb - 1) / kKb; }

// The fallback covers a value that isn't an object, a missing key, null, text, a float and a
// number too large for the signed type.
std::int64_t json_i64(const json& object, const char* key, std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  return as_i64(*it).value_or(fallback);
}

std::string json_text(const json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// A legend of 0, which a missing member also reads as, means the item names none, so one is picked
// from its id. The result pairs the legend with its first skin in the catalog, and is empty when
// the catalog has no skin for that legend.
std::optional<std::pair<std::int64_t, std::int64_t>> item_legend_id(const std::vector<SkinRow>& catalog,
                                                                     const json& item) {
  std::int64_t legend = json_i64(item, "legend", 0);
  if (legend == 0) {
    auto picked = pick_legend_for_item(catalog, json_i64(item, "id", 0));
    if (!picked) return std::nullopt;
    legend = *picked;
  }
  auto skin = first_skin_of_legend(catalog, legend);
  if (!skin) return std::nullopt;
  return std::pair{legend, skin->id};
}

// Steps one list and returns the pair to show next. An empty list gives the pair back unchanged,
// so the caller can store the result without checking it.
std::pair<std::int64_t, std::int64_t> step_legend(const std::vector<SkinRow>& catalog, std::int64_t legend,
                                                  std::int64_t skin, bool step_the_legend, int step) {
  if (step_the_legend) {
    auto legends = catalog_legends(catalog);
    if (legends.empty()) return {legend, skin};
    auto it = std::find_if(legends.begin(), legends.end(), [&](const auto& l) { return l.first == legend; });
    // A legend that isn't in the list counts as the first entry, so a step of +1 goes to the
    // second and -1 wraps to the last.
    std::size_t pos = it == legends.end() ? 0 : std::size_t(it - legends.begin());
    std::int64_t next = legends[wrap_index(pos, step, legends.size())].first;
    auto first = first_skin_of_legend(catalog, next);
    // The old skin belongs to the legend being left, so the new legend starts on its own first
    // skin.
    return {next, first ? first->id : skin};
  }
  auto skins = catalog_skins_of_legend(catalog, legend);
  if (skins.empty()) return {legend, skin};
  auto it = std::find_if(skins.begin(), skins.end(), [&](const SkinRow& r) { return r.id == skin; });
  std::size_t pos = it == skins.end() ? 0 : std::size_t(it - skins.begin());
  return {legend, skins[wrap_index(pos, step, skins.size())].id};
}

std::vector<LegendRow> legend_rows(const json& info) {
  std::vector<LegendRow> out;
  if (!info.is_object()) return out;
  auto it = info.find("legends");
  if (it == info.end() || !it->is_array()) return out;
  for (const auto& row : *it) {
    // Bad rows are skipped one at a time, so a single malformed entry doesn't cost the rest of the
    // list.
    if (!row.is_object()) continue;
    auto id = row.find("id");
    auto name = row.find("name");
    if (id == row.end() || name == row.end() || !name->is_string()) continue;
    auto value = as_i64(*id);
    if (!value || name->get<std::string>() == "RANDOM") continue;
    out.push_back({*value, name->get<std::string>()});
  }
  return out;
}

std::string legend_name_from_info(CommunityShared& shared, std::int64_t legend) {
  if (legend == 0) return "TODAS";
  std::optional<json> info;
  {
    // The reply is copied under the lock and searched after it is released, so other threads
    // aren't held up by the walk through the rows.
    std::lock_guard lock(shared.mu);
    info = shared.info;
  }
  if (info && info->is_object()) {
    auto it = info->find("legends");
    if (it != info->end() && it->is_array()) {
      for (const auto& row : *it) {
        // as_i64 yields an empty optional for an id that isn't an integer, and that compares
        // unequal to every legend, so the row is passed over.
        if (!row.is_object() || !row.contains("id") || as_i64(row["id"]) != legend) continue;
        if (row.contains("name") && row["name"].is_string()) return row["name"].get<std::string>();
        // The first row with this id settles the search. If its name isn't text, the "#" form
        // below is used and later duplicates aren't tried.
        break;
      }
    }
  }
  return fmt::format("#{}", legend);
}

std::uint64_t item_preview_count(CommunityShared& shared, std::int64_t id) {
  // The lock stays held while the count is read, because the iterator points into the shared map.
  std::lock_guard lock(shared.mu);
  auto it = shared.items.find(id);
  if (it == shared.items.end()) return 0;
  std::int64_t n = json_i64(it->second, "previews", 0);
  return n > 0 ? std::uint64_t(n) : 0;
}

// ---- Painters ----

GemPlace gem_place(const Rect& r) {
  ImVec2 c = r.center();
  // The tighter side decides. A card 200 by 100 gives min(100, 62) = 62, so the gem's box is 77.5
  // wide and 62 high, with a shadow radius of 32.55.
  float g = std::min(kPicture.gem_width * r.width(), kPicture.gem_height * r.height());
  float half_w = kPicture.gem_half_width * g;
  return {{{c.x - half_w, c.y - g / 2}, {c.x + half_w, c.y + g / 2}}, kPicture.gem_shadow * g};
}

void draw_step_heading(const Painter& p, float top, std::uint64_t step, std::string_view label, const Theme& theme) {
  Rect square{{kStep.left, top}, {kStep.left + kStep.square, top + kStep.square}};
  float mid = top + kStep.square / 2;
  paint_rect(p, square, mix_rgb(theme.accent_live, kStep.fill_mix, theme.panel_dark));
  paint_rect_inner_outline(p, square, 1, theme.accent_live);
  paint_text(p, {kStep.left + kStep.square / 2, mid}, {Anchor::hcenter, Anchor::vcenter}, std::to_string(step),
             TextWeight::w800, kStep.number_size, kTextColor, 0);
  paint_text(p, {kStep.label_x, mid}, {Anchor::left, Anchor::vcenter}, label, TextWeight::w800, kStep.label_size,
             theme.muted, kStep.label_spacing);
}

static void card_background(const Painter& p, const Rect& r, Color tint, Color card, Color bottom) {
  GradientStop stops[2] = {{0, mix_rgb(tint, kPicture.tint_mix, card)}, {1, bottom}};
  paint_gradient_rect(p, r, true, stops);
}

static void paint_image(const Painter& p, const Rect& r, TextureId texture) {
  if (!p.visible() || !texture) return;
  Painter::Draw d(p);
  d->AddImage(texture, r.min, r.max, {0, 0}, {1, 1}, p.tint(kOpaqueWhite).packed());
}

void draw_palette_card(const Painter& p, const Rect& r, const PaletteColours& colours,
                       const std::optional<CardImage>& image, Color card, Color bottom) {
  card_background(p, r, slot_colour(colours, kBody1VD), card, bottom);
  // A width or height of zero or less counts as no image, which also keeps the divisions below
  // away from zero.
  if (image && image->width > 0 && image->height > 0) {
    float inset2 = 2 * kPicture.inset;
    // The smaller ratio keeps the proportions and fits both sides. A 400 by 200 image in a 200 by
    // 120 card scales by min(0.46, 0.52) and lands centred at 184 by 92.
    float s = std::min((r.width() - inset2) / image->width, (r.height() - inset2) / image->height);
    ImVec2 c = r.center();
    float w = image->width * s, h = image->height * s;
    paint_image(p, {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}}, image->texture);
    return;
  }
  GemPlace gem = gem_place(r);
  paint_card_shadow(p, r.center().x, gem.box.max.y + kPicture.gem_shadow_drop, gem.shadow_r);
  draw_palette_figure(p, gem.box, colours);
}

// w and h must be positive; draw_image_card checks that before calling. A 200 by 200 image in a
// 100 by 100 card at the origin has 84 by 82 free, scales by 0.41 and fills (9, 8) to (91, 90),
// standing on the floor line.
Rect image_card_place(const Rect& r, float w, float h) {
  float fw = r.width() - 2 * kPicture.inset, fh = r.height() - (kPicture.inset + kPicture.floor);
  float s = std::min(fw / w, fh / h);
  float iw = w * s, ih = h * s;
  float cx = r.min.x + kPicture.inset + fw / 2;
  float bottom = r.max.y - kPicture.floor;
  return {{cx - iw / 2, bottom - ih}, {cx + iw / 2, bottom}};
}

void draw_image_card(const Painter& p, const Rect& r, std::uint32_t tint, const std::optional<CardImage>& image,
                     Color card, Color bottom) {
  card_background(p, r, rgb(tint), card, bottom);
  // Without a usable image the card stays a bare gradient; the gem belongs to draw_palette_card.
  if (!image || image->width <= 0 || image->height <= 0) return;
  Rect place = image_card_place(r, image->width, image->height);
  paint_card_shadow(p, place.center().x, place.max.y - kPicture.image_shadow_rise,
                    kPicture.image_shadow * std::min(place.width(), kPicture.image_shadow_height * place.height()));
  paint_image(p, place, image->texture);
}

// Three faces above the shoulder line and three meeting at the bottom point, each filled from one
// palette slot. The translucent shade and the edges come after the fills, since they have to lie
// on top of them.
void draw_palette_figure(const Painter& p, const Rect& r, const PaletteColours& colours) {
  float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  float w = r.width(), cx = r.center().x;
  float ys = y0 + kGem.shoulder * r.height();
  // xa and xd are the corners on the top edge, while xb and xc sit on the shoulder line closer to
  // the centre, so the middle crown face narrows downward.
  float xa = cx - kGem.outer * w, xd = cx + kGem.outer * w, xb = cx - kGem.inner * w, xc = cx + kGem.inner * w;
  paint_triangle(p, {x0, ys}, {xa, y0}, {xb, ys}, slot_colour(colours, kHair));
  paint_polyline(p, {{xa, y0}, {xd, y0}, {xc, ys}, {xb, ys}}, slot_colour(colours, kClothLt));
  paint_triangle(p, {xd, y0}, {x1, ys}, {xc, ys}, slot_colour(colours, kWeapon));
  paint_triangle(p, {x0, ys}, {xb, ys}, {cx, y1}, slot_colour(colours, kBody1));
  paint_triangle(p, {xb, ys}, {xc, ys}, {cx, y1}, slot_colour(colours, kSpecial));
  paint_triangle(p, {xc, ys}, {x1, ys}, {cx, y1}, slot_colour(colours, kBody2));
  paint_triangle(p, {xa, y0}, {cx, y0}, {xb, ys}, kGem.shade);
  ImVec2 outline[5] = {{xa, y0}, {xd, y0}, {x1, ys}, {cx, y1}, {x0, ys}};
  stroke(p, outline, true, kGem.edge_width, kGem.edge);
  const ImVec2 segments[5][2] = {{{x0, ys}, {x1, ys}},  {{xb, ys}, {cx, y1}}, {{xc, ys}, {cx, y1}},
                                 {{xa, y0}, {xb, ys}}, {{xd, y0}, {xc, ys}}};
  for (const auto& s : segments) stroke(p, s, false, kGem.edge_width, kGem.edge);
}

// The rings are translucent and share a centre, so the overlap darkens inward and fakes a soft
// edge. For r 50 the half-widths are 50, 42, 34, 26 and 18, each with a half-height of 0.16 of
// that.
void paint_card_shadow(const Painter& p, float x, float y, float r) {
  for (int i = 0; i < kShadow.rings; ++i) {
    float rx = r * (1 - kShadow.shrink * float(i)), ry = kShadow.flatten * rx;
    Polygon ellipse;
    ellipse.reserve(std::size_t(kShadow.steps));
    for (int k = 0; k < kShadow.steps; ++k) {
      float a = float(k) / float(kShadow.steps) * kTurn;
      ellipse.push_back({x + rx * std::cos(a), y + ry * std::sin(a)});
    }
    paint_polyline(p, std::move(ellipse), kShadow.ring);
  }
}

Rect paint_two_runs(const Painter& p, ImVec2 at, std::string_view a, TextWeight wa, Color ca, std::string_view b,
                    TextWeight wb, Color cb, float size, float spacing) {
  // Both runs go into one job, so the second starts where the first ends and the returned box
  // covers the two together.
  LayoutJob job;
  job.append(a, TextFormat{wa, size, ca, spacing});
  job.append(b, TextFormat{wb, size, cb, spacing});
  auto galley = p.type().layout(job);
  paint_galley(p, at, *galley);
  return {at, {at.x + galley->size.x, at.y + galley->size.y}};
}

// The width is measured with the same weight, size and spacing the text is painted with, or the
// padding would come out uneven. Returning it lets the caller place the next chip.
float draw_chip(const Painter& p, float x, float y, std::string_view text, Color text_color, Color fill) {
  float width = text_width(p.type(), text, TextWeight::w800, kChip.text_size, kChip.spacing) + kChip.pad;
  paint_rect(p, {{x, y}, {x + width, y + kChip.height}}, fill);
  paint_text(p, {x + width / 2, y + kChip.height / 2}, {Anchor::hcenter, Anchor::vcenter}, text, TextWeight::w800,
             kChip.text_size, text_color, kChip.spacing);
  return width;
}

}  // namespace tl

/*
 * Turns styled text into positioned glyph quads and paints them. A LayoutJob carries the text and
 * its formatted sections; Layouter decodes it, breaks it into rows, cuts it at the row limit and
 * places the glyphs into a Galley relative to its own top left. Typesetter keeps galleys by job,
 * so text asked for again each frame is laid out once, and end_frame drops those that went unused.
 * The paint functions build a job, fetch its galley, anchor it and hand it to paint_galley, which
 * adds the quads to the painter's layer.
 */
#include "gfx/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "gfx/painter.h"

namespace tl {

namespace {

constexpr char32_t kEllipsis = U'\u2026';

// One code point from s at i (advancing i); bytes that start no valid
// sequence read as U+FFFD one at a time.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Goes through uint8_t because char may be signed, and bytes from 0x80 up would otherwise widen
  // to huge values.
  auto byte = [&](std::size_t k) { return std::uint32_t(std::uint8_t(s[k])); };
  std::uint32_t c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // Covers a stray continuation byte as well as a sequence cut off by the end of s.
  if (len == 0 || i + std::size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 80 A6
  // gives 2, then 0x80, then 0x2026.
  std::uint32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    std::uint32_t b = byte(i + std::size_t(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (b & 0x3F);
  }
  // The smallest value each length may encode, which rejects overlong forms: C0 80 would decode to
  // 0, below 0x80, and so reads as two U+FFFD. Surrogates and values past 0x10FFFF are refused as
  // well.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += std::size_t(len);
  return cp;
}

// The places where a row may wrap: space, tab and the ideographic space. A no-break space is not
// among them.
bool is_blank(char32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }

std::uint64_t hash_combine(std::uint64_t h, std::uint64_t v) { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); }

// The pattern fills the low 32 bits only, so callers can shift a second value into the upper half.
std::uint64_t float_bits(float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

std::uint64_t hash_format(std::uint64_t h, const TextFormat& f) {
  h = hash_combine(h, std::uint64_t(f.weight) | std::uint64_t(f.valign) << 8 | std::uint64_t(f.color.packed()) << 16);
  h = hash_combine(h, float_bits(f.size) | float_bits(f.letter_spacing) << 32);
  // The marker for no line height is wider than 32 bits, so it can't equal the bits of a real one.
  return hash_combine(h, f.line_height ? float_bits(*f.line_height) : 0xFFFFFFFFFull);
}

std::uint64_t hash_job(const LayoutJob& job) {
  std::uint64_t h = std::hash<std::string_view>{}(job.text);
  h = hash_combine(h, float_bits(job.wrap_width) | std::uint64_t(job.break_on_newline) << 32);
  h = hash_combine(h, job.max_rows);
  for (const TextSection& s : job.sections) {
    h = hash_combine(h, s.begin | std::uint64_t(s.end) << 32);
    h = hash_format(h, s.format);
  }
  return h;
}

// The layout itself.
class Layouter {
public:
  // Keeps a reference, so the job must outlive run. One Layouter serves one run, which moves the
  // result out.
  Layouter(Fonts& fonts, const LayoutJob& job) : fonts_(fonts), job_(job) {}

  Galley run() {
    if (job_.sections.empty()) return std::move(out_);
    // There is a row before any glyph, so a section of empty text still yields one row of its
    // format's height.
    rows_.push_back({});
    row_section_.push_back(0);
    bool stopped = false;
    for (std::uint32_t si = 0; si < job_.sections.size() && !stopped; ++si) {
      const TextSection& sec = job_.sections[si];
      std::size_t end = std::min(sec.end, job_.text.size());
      std::size_t i = std::min(sec.begin, end);
      // An empty row takes its height from the section that starts on it, even when the line feed
      // that opened it belonged to the section before.
      if (rows_.back().empty()) row_section_.back() = si;
      while (i < end && !stopped) {
        char32_t cp = next_code_point(job_.text, i);
        // Dropping carriage returns makes CR LF break once.
        if (cp == '\r') continue;
        if (cp == '\n' && job_.break_on_newline) {
          // At the row limit a line feed cuts only when more text follows.
          if (!new_row(si)) stopped = more_text(si, i);
          continue;
        }
        // Without break_on_newline a line feed arrives here too and is laid out like any other
        // character.
        stopped = !add(cp, si);
      }
    }
    if (stopped) cut_last_row();
    finish();
    return std::move(out_);
  }

private:
  struct Item {
    char32_t cp;
    std::uint32_t section;
    SizedGlyph glyph;
    float x = 0, advance = 0;
  };
  using Row = std::vector<Item>;

  // Looks at byte ranges only, so remaining blanks or line feeds count as text; sections that are
  // empty after clamping do not.
  bool more_text(std::uint32_t si, std::size_t i) const {
    if (i < std::min(job_.sections[si].end, job_.text.size())) return true;
    for (std::size_t k = si + 1; k < job_.sections.size(); ++k)
      if (job_.sections[k].begin < std::min(job_.sections[k].end, job_.text.size())) return true;
    return false;
  }

  const TextFormat& fmt(std::uint32_t s) const { return job_.sections[s].format; }

  Item make(char32_t cp, std::uint32_t si) {
    const TextFormat& f = fmt(si);
    SizedGlyph g = fonts_.glyph(f.weight, cp, f.size);
    // x stays 0 until the caller sets it from pen, as it depends on the row the glyph ends up in.
    return {cp, si, g, 0, g.image->advance * g.scale};
  }

  // Where the next glyph of a row starts.
  float pen(const Row& row) const {
    if (row.empty()) return 0;
    const Item& last = row.back();
    // Spacing goes between glyphs and not after the last. With advance 10 and spacing 2 the second
    // glyph starts at 12, and the row is 22 wide.
    return last.x + last.advance + fmt(last.section).letter_spacing;
  }
  static float width(const Row& row) {
    auto end = row.end();
    while (end != row.begin() && is_blank((end - 1)->cp)) --end;  // blanks before a wrap take no width
    return end == row.begin() ? 0 : (end - 1)->x + (end - 1)->advance;
  }

  // False when the row limit stops the text.
  bool new_row(std::uint32_t si) {
    if (rows_.size() >= job_.max_rows) return false;
    rows_.push_back({});
    row_section_.push_back(si);
    return true;
  }

  bool add(char32_t cp, std::uint32_t si) {
    Item item = make(cp, si);
    Row& row = rows_.back();
    item.x = pen(row);
    // The first glyph of a row is taken even if wider than the wrap width, so every row holds
    // something and the text moves on. Blanks never wrap; they may hang past the edge.
    if (row.empty() || item.x + item.advance <= job_.wrap_width || is_blank(cp)) {
      row.push_back(item);
      return true;
    }
    // Wrap: after the last blank of the row, else before this glyph.
    std::size_t cut = row.size();
    // With advances of 10 and a wrap width of 45, the d of "ab cd" would end at 50. The search
    // finds the blank, so cut is 3: "ab " stays and "c" moves to the new row, followed by d.
    for (std::size_t k = row.size(); k > 0; --k)
      if (is_blank(row[k - 1].cp)) {
        cut = k;
        break;
      }
    Row carried(row.begin() + std::ptrdiff_t(cut), row.end());
    // Checked before the row is shortened: at the limit it keeps its glyphs, and cut_last_row
    // decides how many make way for the ellipsis.
    if (rows_.size() >= job_.max_rows) return false;
    row.erase(row.begin() + std::ptrdiff_t(cut), row.end());
    // Blanks at the end of a wrapped row stay there (they take no width).
    rows_.push_back({});
    // The push above may have moved the rows in memory, so row must not be used from here on; the
    // code below goes through rows_.back().
    row_section_.push_back(carried.empty() ? si : carried.front().section);
    // Positions are worked out again from the new row's start, each from the glyph before it.
    for (Item c : carried) {
      c.x = pen(rows_.back());
      rows_.back().push_back(c);
    }
    item.x = pen(rows_.back());
    rows_.back().push_back(item);
    return true;
  }

  // The text went on past the row limit: the last row ends with "…" within
  // the wrap width, in the format of the glyph it follows.
  void cut_last_row() {
    out_.elided = true;
    Row& row = rows_.back();
    std::uint32_t si = row.empty() ? row_section_.back() : row.back().section;
    // Each turn drops trailing blanks, tries the ellipsis and, if it does not fit, removes one
    // more glyph. With advances of 10 and a wrap width of 45, "abcd" would end at 50, so d goes
    // and "abc…" ends at 40. On an emptied row the ellipsis is placed whatever its width, which
    // ends the loop.
    while (true) {
      while (!row.empty() && is_blank(row.back().cp)) row.pop_back();
      if (!row.empty()) si = row.back().section;
      Item e = make(kEllipsis, si);
      e.x = pen(row);
      if (row.empty() || e.x + e.advance <= job_.wrap_width) {
        row.push_back(e);
        return;
      }
      row.pop_back();
    }
  }

  void finish() {
    float y = 0, max_w = 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const Row& row = rows_[r];
      // Row height: the tallest run on it (an empty row: its run's).
      float height = 0;
      // A format's own line height replaces the font's, even when it is smaller.
      auto run_height = [&](std::uint32_t s) {
        const TextFormat& f = fmt(s);
        return f.line_height ? *f.line_height : fonts_.metrics(f.weight, f.size).height();
      };
      if (row.empty()) height = run_height(row_section_[r]);
      for (const Item& it : row) height = std::max(height, run_height(it.section));
      // The glyph count is read before this row's glyphs are added, so it is the index of the
      // row's first one.
      GalleyRow gr{y, y + height, width(row), out_.glyphs.size(), row.size()};
      for (const Item& it : row) {
        const TextFormat& f = fmt(it.section);
        LineMetrics m = fonts_.metrics(f.weight, f.size);
        // For a row 20 high and a font with ascent 10, descent 4 and height 14, the baseline falls
        // at 10 for top, 13 for center and 16 for bottom.
        float baseline = f.valign == VAlign::top      ? y + m.ascent
                         : f.valign == VAlign::center ? y + (height - m.height()) * 0.5f + m.ascent
                                                      : y + height - m.descent;
        baseline = std::round(baseline);
        const GlyphImage& gi = *it.glyph.image;
        float s = it.glyph.scale;
        PlacedGlyph pg;
        pg.cp = it.cp;
        pg.section = it.section;
        pg.row = std::uint32_t(r);
        // pen_x keeps the unrounded position while the quad below is snapped, so rounding does not
        // add up along the row.
        pg.pen_x = it.x;
        pg.advance = it.advance;
        pg.texture = gi.texture;
        pg.color = f.color;
        if (gi.texture) {
          // Whole pixels for the quad's corner keep the glyph's texels on pixels.
          pg.x0 = std::round(it.x + gi.x0 * s);
          pg.y0 = baseline + std::round(gi.y0 * s);
          pg.x1 = pg.x0 + (gi.x1 - gi.x0) * s;
          pg.y1 = pg.y0 + (gi.y1 - gi.y0) * s;
          pg.u0 = gi.u0, pg.v0 = gi.v0, pg.u1 = gi.u1, pg.v1 = gi.v1;
        }
        // Glyphs without a texture are stored too, which keeps the row's start index and count
        // valid.
        out_.glyphs.push_back(pg);
      }
      out_.rows.push_back(gr);
      max_w = std::max(max_w, gr.width);
      y += height;
    }
    out_.size = {max_w, y};
    bool one_texture = true;
    for (const PlacedGlyph& pg : out_.glyphs) {
      if (!pg.texture) continue;
      // inked counts the glyphs that have a quad. texture stays set only if they all share one;
      // null tells paint_galley to bind textures glyph by glyph.
      if (out_.inked++ == 0) out_.texture = pg.texture;
      else if (pg.texture != out_.texture) one_texture = false;
    }
    if (!one_texture) out_.texture = nullptr;
  }

  Fonts& fonts_;
  const LayoutJob& job_;
  std::vector<Row> rows_;
  std::vector<std::uint32_t> row_section_;
  Galley out_;
};

}  // namespace

void LayoutJob::append(std::string_view s, const TextFormat& f) {
  // Sections hold byte offsets into the joined text, so each begins where the previous append
  // ended.
  std::size_t begin = text.size();
  text.append(s);
  sections.push_back({begin, text.size(), f});
}

Galley Typesetter::layout_uncached(const LayoutJob& job) { return Layouter(fonts_, job).run(); }

std::shared_ptr<const Galley> Typesetter::layout(const LayoutJob& job) {
  std::uint64_t h = hash_job(job);
  auto it = cache_.find(h);
  // The hash only finds the slot; comparing the jobs guards against two that share a hash. In that
  // case the newer one takes over the entry below.
  if (it != cache_.end() && it->second.job == job) {
    it->second.used = frame_;
    return it->second.galley;
  }
  auto galley = std::make_shared<const Galley>(layout_uncached(job));
  Entry& e = cache_[h];
  e.job = job;
  e.galley = galley;
  e.used = frame_;
  // Ownership is shared, so a caller's galley stays valid after its cache entry is replaced or
  // dropped.
  return galley;
}

std::shared_ptr<const Galley> Typesetter::layout_line(std::string_view text, const TextFormat& format) {
  // The scratch job is reused to save allocations. Every field the layout reads is set again here,
  // so nothing carries over from the previous call.
  scratch_.text.assign(text);
  scratch_.sections.resize(1);
  scratch_.sections[0] = {0, text.size(), format};
  scratch_.wrap_width = kNoWrap;
  scratch_.max_rows = kNoRowLimit;
  scratch_.break_on_newline = true;
  return layout(scratch_);
}

void Typesetter::end_frame() {
  // An entry last used in frame 7 survives the end of 7 and goes at the end of 8 unless asked for
  // again. The counter moves on only after the sweep, or the current frame's entries would go too.
  std::erase_if(cache_, [&](const auto& kv) { return kv.second.used < frame_; });
  ++frame_;
}

LayoutJob text_job(std::string_view text, TextWeight weight, float size, Color color, float letter_spacing,
                   float wrap_width, std::optional<float> line_height, std::size_t max_rows) {
  LayoutJob job;
  job.wrap_width = wrap_width;
  job.max_rows = max_rows;
  job.append(text, {weight, size, color, letter_spacing, line_height, VAlign::bottom});
  return job;
}

// A backtick toggles code and a double asterisk toggles bold; the markers themselves are left out.
// "a **b** `c`" becomes "a ", "b", " " and "c". Code wins where both are on, a single asterisk is
// plain text, and an unclosed marker lasts to the end.
LayoutJob markup_job(std::string_view text, float size, Color normal_color, Color code_color, float wrap_width,
                     std::optional<float> line_height, std::optional<Color> bold_color) {
  LayoutJob job;
  job.wrap_width = wrap_width;
  bool bold = false, code = false;
  std::size_t run_begin = 0;
  auto end_run = [&](std::size_t at) {
    // Neighbouring markers leave an empty run, which adds no section.
    if (at > run_begin) {
      TextFormat f;
      if (code) f = {TextWeight::mono, size * 0.91f, code_color};
      else if (bold) f = {TextWeight::w800, size, bold_color.value_or(kTextColor)};
      else f = {TextWeight::w600, size, normal_color};
      f.letter_spacing = 0;
      f.line_height = line_height;
      f.valign = VAlign::center;
      job.append(text.substr(run_begin, at - run_begin), f);
    }
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '`') {
      // The run is closed before the flag flips, because end_run formats it by the flags in force
      // up to the marker.
      end_run(i);
      code = !code;
      run_begin = ++i;
    } else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      end_run(i);
      bold = !bold;
      i += 2;
      run_begin = i;
    } else {
      ++i;
    }
  }
  end_run(text.size());
  return job;
}

// p is the point of the rectangle that the anchor names: right with p.x = 100 and width 30 spans
// 70 to 100.
Rect anchor_rect(ImVec2 p, Anchor a, ImVec2 size) {
  float x = a.h == Anchor::left ? p.x : a.h == Anchor::hcenter ? p.x - size.x * 0.5f : p.x - size.x;
  float y = a.v == Anchor::top ? p.y : a.v == Anchor::vcenter ? p.y - size.y * 0.5f : p.y - size.y;
  return {{x, y}, {x + size.x, y + size.y}};
}

float text_width(Typesetter& type, std::string_view text, TextWeight weight, float size, float letter_spacing) {
  if (text.empty()) return 0;
  // Blanks at a row's end are not counted, and with line feeds the widest row decides. The colour
  // is part of the cache key, so painting the same text in another colour makes a second entry.
  return type.layout_line(text, {weight, size, {}, letter_spacing, std::nullopt, VAlign::bottom})->size.x;
}

Rect paint_text(const Painter& painter, ImVec2 point, Anchor anchor, std::string_view text, TextWeight weight, float size,
                Color color, float letter_spacing) {
  auto galley = painter.type().layout_line(text, {weight, size, color, letter_spacing, std::nullopt, VAlign::bottom});
  Rect r = anchor_rect(point, anchor, galley->size);
  paint_galley(painter, r.min, *galley);
  // The rectangle is returned as computed, while paint_galley rounds the corner it draws from, so
  // the two may differ by a fraction of a pixel.
  return r;
}

Rect paint_text_cut(const Painter& painter, ImVec2 point, Anchor anchor, std::string_view text, TextWeight weight,
                    float size, Color color, float letter_spacing, float max_width) {
  // With one row allowed, text wider than max_width, or going on after a line feed, ends in an
  // ellipsis.
  auto galley = painter.type().layout(text_job(text, weight, size, color, letter_spacing, max_width, std::nullopt, 1));
  Rect r = anchor_rect(point, anchor, galley->size);
  paint_galley(painter, r.min, *galley);
  return r;
}

float paint_text_wrapped(const Painter& painter, ImVec2 at, std::string_view text, TextWeight weight, float size,
                         Color color, float wrap, float line) {
  auto galley = painter.type().layout(text_job(text, weight, size, color, 0, wrap, line));
  paint_galley(painter, at, *galley);
  // The y just below the text, where a caller can place what follows.
  return at.y + galley->size.y;
}

void paint_galley(const Painter& painter, ImVec2 top_left, const Galley& galley) {
  if (!painter.visible() || galley.inked == 0) return;
  // Quads were snapped to whole pixels relative to the galley, so its origin must be whole as well
  // to keep them there.
  float ox = std::round(top_left.x), oy = std::round(top_left.y);
  const Rect& clip = painter.clip();
  Rect box{{ox, oy}, {ox + galley.size.x, oy + galley.size.y}};
  // A box with no width or height always intersects as empty, so it is let through rather than
  // dropped here.
  if (box.intersect(clip).empty() && !(galley.size.x == 0 || galley.size.y == 0)) return;
  // Glyph ink may reach a little past the layout box.
  const bool inside = box.min.x - 4 >= clip.min.x && box.min.y - 4 >= clip.min.y && box.max.x + 4 <= clip.max.x &&
                      box.max.y + 4 <= clip.max.y;
  // Text at least 4 units inside the clip on every side skips the clip rectangle, which spares a
  // change of draw state.
  Painter::Draw draw(painter, !inside);
  ImDrawList* list = draw.list();
  const bool faded = painter.opacity() < 1.0f;
  auto quad = [&](const PlacedGlyph& g) {
    Color c = faded ? painter.tint(g.color) : g.color;
    list->PrimRectUV(ImVec2(ox + g.x0, oy + g.y0), ImVec2(ox + g.x1, oy + g.y1), ImVec2(g.u0, g.v0),
                     ImVec2(g.u1, g.v1), c.packed());
  };
  if (galley.texture) {
    // The common case: one reservation for the whole text.
    list->PushTextureID(galley.texture);
    // The reservation relies on inked matching the number of textured glyphs, as each quad writes
    // 4 vertices and 6 indices.
    list->PrimReserve(int(galley.inked) * 6, int(galley.inked) * 4);
    for (const PlacedGlyph& g : galley.glyphs)
      if (g.texture) quad(g);
    list->PopTextureID();
    return;
  }
  for (const PlacedGlyph& g : galley.glyphs) {
    if (!g.texture) continue;
    // The texture is bound before reserving, so that each quad is counted into a command that uses
    // its own texture.
    list->PushTextureID(g.texture);
    list->PrimReserve(6, 4);
    quad(g);
    list->PopTextureID();
  }
}

}  // namespace tl

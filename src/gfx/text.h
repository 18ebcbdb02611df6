#pragma once
// Text: layout jobs of one or more runs, their layout into rows of placed
// glyphs (wrapping, letter spacing, line height, vertical alignment, a row
// limit cut with "…"), a cache of layouts keyed by the job (pages lay every
// text out every frame), measuring and painting. Window thread only.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "gfx/color.h"
#include "gfx/fonts.h"
#include "gfx/geometry.h"

namespace tl {

class Painter;

enum class VAlign : std::uint8_t { top, center, bottom };

inline constexpr float kNoWrap = std::numeric_limits<float>::infinity();
inline constexpr std::size_t kNoRowLimit = std::numeric_limits<std::size_t>::max();

// The format of one run.
struct TextFormat {
  TextWeight weight = TextWeight::w600;
  float size = 14.0f;
  Color color{255, 255, 255, 255};
  float letter_spacing = 0.0f;           // extra points between glyphs of a row (not after its last)
  std::optional<float> line_height;      // row height in points; else the face's own
  VAlign valign = VAlign::bottom;        // where the run sits in a taller row
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// One run: a byte range of the job's text.
struct TextSection {
  std::size_t begin = 0, end = 0;
  TextFormat format;
  friend bool operator==(const TextSection&, const TextSection&) = default;
};

struct LayoutJob {
  std::string text;
  std::vector<TextSection> sections;
  float wrap_width = kNoWrap;
  std::size_t max_rows = kNoRowLimit;  // a cut row ends with "…"
  bool break_on_newline = true;
  friend bool operator==(const LayoutJob&, const LayoutJob&) = default;

  void append(std::string_view s, const TextFormat& f);  // a new run at the end
};

// A laid-out glyph, relative to the galley's top-left corner. Blanks have
// no texture but keep their place.
struct PlacedGlyph {
  char32_t cp = 0;
  std::uint32_t section = 0;
  std::uint32_t row = 0;
  float pen_x = 0, advance = 0;  // logical place on the row
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  TextureId texture = nullptr;
  Color color;
};

struct GalleyRow {
  float top = 0, bottom = 0;
  float width = 0;  // from the row's left edge to the end of its last glyph
  std::size_t first = 0, count = 0;
};

struct Galley {
  std::vector<PlacedGlyph> glyphs;
  std::vector<GalleyRow> rows;
  ImVec2 size{0, 0};
  bool elided = false;     // the row limit cut the text
  std::size_t inked = 0;   // glyphs with a texture
  TextureId texture = nullptr;  // the one texture of all inked glyphs, else null
};

// Lays jobs out and keeps the layouts of the current and the last frame.
class Typesetter {
public:
  explicit Typesetter(Fonts& fonts) : fonts_(fonts) {}

  Fonts& fonts() { return fonts_; }
  // The job's layout, from the cache when the same job was laid out this or
  // the last frame.
  std::shared_ptr<const Galley> layout(const LayoutJob& job);
  Galley layout_uncached(const LayoutJob& job);
  // One run on one row, without building a job (the hot path of paint_text).
  std::shared_ptr<const Galley> layout_line(std::string_view text, const TextFormat& format);
  // Forgets layouts not used since the previous call.
  void end_frame();

  std::size_t cached() const { return cache_.size(); }

private:
  struct Entry {
    LayoutJob job;
    std::shared_ptr<const Galley> galley;
    std::uint64_t used = 0;
  };
  Fonts& fonts_;
  std::unordered_map<std::uint64_t, Entry> cache_;
  std::uint64_t frame_ = 1;
  LayoutJob scratch_;
};

// One run with the whole text, bottom-aligned in its row.
LayoutJob text_job(std::string_view text, TextWeight weight, float size, Color color, float letter_spacing,
                   float wrap_width = kNoWrap, std::optional<float> line_height = std::nullopt,
                   std::size_t max_rows = kNoRowLimit);

// Runs from light markup: **bold** (w800, in bold_color, the bright text
// colour unless given) and `code` (mono at 0.91 × size in code_color); the
// rest w600 in normal_color. All runs centred in their rows, spacing 0.
LayoutJob markup_job(std::string_view text, float size, Color normal_color, Color code_color, float wrap_width,
                     std::optional<float> line_height, std::optional<Color> bold_color = std::nullopt);

struct Anchor {
  enum H : std::uint8_t { left, hcenter, right } h = left;
  enum V : std::uint8_t { top, vcenter, bottom } v = top;
};

// The rectangle of a size placed at a point by an anchor.
Rect anchor_rect(ImVec2 point, Anchor anchor, ImVec2 size);

// One line at (x, y) by its anchor; returns where it went.
Rect paint_text(const Painter& painter, ImVec2 point, Anchor anchor, std::string_view text, TextWeight weight, float size,
                Color color, float letter_spacing);
// The same line cut where it would pass max_width: it ends with "…" within
// that width (the row limit of one row). A text that fits paints as paint_text.
Rect paint_text_cut(const Painter& painter, ImVec2 point, Anchor anchor, std::string_view text, TextWeight weight,
                    float size, Color color, float letter_spacing, float max_width);
// Width of the text on one line.
float text_width(Typesetter& type, std::string_view text, TextWeight weight, float size, float letter_spacing);
// A laid-out job at its top-left corner (snapped to whole pixels).
void paint_galley(const Painter& painter, ImVec2 top_left, const Galley& galley);
// Text wrapped at `wrap` with lines `line` apart, its top-left at `at`;
// returns the y of its bottom.
float paint_text_wrapped(const Painter& painter, ImVec2 at, std::string_view text, TextWeight weight, float size,
                         Color color, float wrap, float line);

}  // namespace tl

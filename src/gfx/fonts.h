#pragma once
// The launcher's type faces and their glyphs. FreeType rasterizes each glyph
// the first time it is needed at a size of the ladder (quarter points up to
// 16, then coarser), into premultiplied atlas pages; text of any size takes
// the nearest rung and scales by less than two per cent below 64 points, so
// it stays sharp. Window thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/texture.h"

struct ImFont;
struct ImFontAtlas;

namespace tl {

// The families pages ask for by index.
enum class TextWeight : std::uint8_t { w600 = 0, w700 = 1, w800 = 2, disp = 3, mono = 4 };
inline constexpr int kTextWeights = 5;

// The faces, as the families list them.
enum class Face : std::uint8_t { ns600, ns700, ns800, lilita, mono, game };
inline constexpr int kFaces = 6;

// The font files, borrowed for the registry's whole life.
struct FontFiles {
  std::span<const std::uint8_t> ns600, ns700, ns800, lilita, mono;
  std::span<const std::uint8_t> game;  // empty: no game font (already checked with check_font_file)
};

// One glyph at one rung, in pixels of that rung: pen-relative quad (y down
// from the baseline) and its place in an atlas page.
struct GlyphImage {
  float advance = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  TextureId texture = nullptr;  // null for glyphs without ink (blanks)
};

// A glyph as text of a wanted size uses it.
struct SizedGlyph {
  const GlyphImage* image;
  float scale;  // wanted size / rung size
};

struct LineMetrics {
  float ascent = 0;   // above the baseline
  float descent = 0;  // below the baseline, positive
  float height() const { return ascent + descent; }
};

class Fonts {
public:
  explicit Fonts(const FontFiles& files);
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  bool has_game_font() const { return has_game_; }
  // Faces of a family in fallback order (the first one gives the metrics).
  std::span<const Face> family(TextWeight w) const;

  // The glyph of a code point in a family at a wanted size, from the first face
  // that has it; U+FFFD, then '?', of the first face when none has it.
  SizedGlyph glyph(TextWeight w, char32_t cp, float size);
  LineMetrics metrics(TextWeight w, float size) const;
  // The face a code point of a family is drawn from.
  Face face_for(TextWeight w, char32_t cp);

  // The ladder rung a wanted size is drawn from.
  static float rung(float size);

  // Sends glyphs rasterized since the last call to their textures.
  void upload();

  // Dear ImGui's own default font (its text editor draws with it): "ns700"
  // with "mono" behind it, at 13.6 px, rasterized by FreeType into an atlas
  // uploaded premultiplied. Call once before the first frame.
  void install_imgui_font(ImFontAtlas& atlas);

  std::size_t glyph_count() const { return glyphs_.size(); }
  std::size_t page_count() const { return pages_.size(); }

  struct Impl;

private:
  struct Page {
    std::vector<std::uint8_t> rgba;
    TextureId texture = nullptr;
    std::uint32_t x = 1, y = 1, shelf = 0;
    std::uint32_t dirty_y0 = 0, dirty_y1 = 0;
  };
  const std::pair<Face, std::uint32_t>& lookup(TextWeight w, char32_t cp);
  const GlyphImage& rasterize(Face face, std::uint32_t glyph_index, float rung_size, std::uint64_t key);

  std::unique_ptr<Impl> impl_;
  bool has_game_ = false;
  std::unordered_map<std::uint64_t, GlyphImage> glyphs_;               // (face, rung, glyph index)
  std::unordered_map<std::uint32_t, std::pair<Face, std::uint32_t>> chars_;  // (family, code point)
  std::vector<Page> pages_;
};

}  // namespace tl

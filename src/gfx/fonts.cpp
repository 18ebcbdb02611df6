/*
 * Turns a family, code point and size into a glyph image on an atlas page. glyph() snaps the size
 * to a rung, lookup() picks face and glyph index, and on a cache miss rasterize() writes the
 * pixels to the page's memory copy and marks its rows dirty. upload() sends those rows, so it must
 * run after a frame's glyphs are asked for and before they are drawn. Dear ImGui's atlas is
 * separate and shares just the font bytes.
 */
#include "gfx/fonts.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>

#include "core/fatal.h"

namespace tl {

namespace {

constexpr std::uint32_t kPageSide = 1024;
// Glyphs bigger than this (only at the top rungs of a hostile face) get no ink.
constexpr std::uint32_t kMaxGlyphSide = 400;
constexpr float kImGuiFontSize = 13.6f;

// Both light hinting and the auto-hinter: the same look for every face, and
// no font byte code is ever run.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT;

constexpr Face kW600[] = {Face::ns600, Face::mono};
constexpr Face kW700[] = {Face::ns700, Face::mono};
constexpr Face kW800[] = {Face::ns800, Face::mono};
constexpr Face kDispGame[] = {Face::game, Face::lilita, Face::ns800};
constexpr Face kDisp[] = {Face::lilita, Face::ns800};
constexpr Face kMono[] = {Face::mono, Face::ns700};

// Rungs are multiples of a quarter, so four times the rung is an exact integer: 13.5 gives 54 and
// the top rung, 128, gives 512.
std::uint32_t rung_key(float rung) { return std::uint32_t(std::lround(rung * 4.0f)); }

}  // namespace

struct Fonts::Impl {
  FT_Library lib = nullptr;
  std::array<FT_Face, kFaces> faces{};
  std::array<float, kFaces> current_size{};
  std::array<LineMetrics, kFaces> unit_metrics{};  // per pixel of size

  // Faces go first: closing the library also destroys the faces it still owns, and FT_Done_Face
  // would then act on freed memory.
  ~Impl() {
    for (FT_Face f : faces)
      if (f) FT_Done_Face(f);
    if (lib) FT_Done_FreeType(lib);
  }

  // A face holds one size at a time, so rasterize() gets its face through here. The remembered
  // size starts at 0, which no rung equals, so the first call sets it. At 72 dpi a point is a
  // pixel, counted in 64ths: rung 13.5 becomes 864.
  FT_Face sized(Face face, float rung) {
    FT_Face f = faces[int(face)];
    if (current_size[int(face)] != rung) {
      FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(rung * 64.0f)), 72, 72);
      current_size[int(face)] = rung;
    }
    return f;
  }
};

Fonts::Fonts(const FontFiles& files) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->lib) != 0) fatal("FreeType did not start");
  // In the order of the Face enum, since the index is cast to a Face below.
  const std::span<const std::uint8_t> data[kFaces] = {files.ns600, files.ns700, files.ns800,
                                                      files.lilita, files.mono, files.game};
  for (int i = 0; i < kFaces; ++i) {
    if (data[i].empty()) continue;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(impl_->lib, data[i].data(), FT_Long(data[i].size()), 0, &face) != 0 ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
      if (face) FT_Done_Face(face);
      // The built-in faces always load; a game font was checked before.
      if (Face(i) == Face::game) continue;
      fatal("a built-in font did not load");
    }
    impl_->faces[i] = face;
    float upem = float(face->units_per_EM);
    // FreeType's descender is normally negative, hence the sign change: 800 and -200 at 1000 units
    // per em give 0.8 and 0.2.
    impl_->unit_metrics[i] = {float(face->ascender) / upem, -float(face->descender) / upem};
  }
  has_game_ = impl_->faces[int(Face::game)] != nullptr;
}

Fonts::~Fonts() {
  for (Page& p : pages_) delete_texture(p.texture);
}

std::span<const Face> Fonts::family(TextWeight w) const {
  switch (w) {
    case TextWeight::w600: return kW600;
    case TextWeight::w700: return kW700;
    case TextWeight::w800: return kW800;
    case TextWeight::disp: return has_game_ ? std::span<const Face>(kDispGame) : std::span<const Face>(kDisp);
    case TextWeight::mono: return kMono;
  }
  return kW600;
}

// Steps are 0.25 up to 16, 0.5 up to 32, 1 up to 64 and 2 up to 128, so 33.4 gives 33. The negated
// test also sends NaN to 4. Above 128 the scale grows instead: 256 draws at scale 2.
float Fonts::rung(float size) {
  if (!(size > 4.0f)) return 4.0f;
  if (size <= 16.0f) return std::round(size * 4.0f) / 4.0f;
  if (size <= 32.0f) return std::round(size * 2.0f) / 2.0f;
  if (size <= 64.0f) return std::round(size);
  if (size <= 128.0f) return std::round(size / 2.0f) * 2.0f;
  return 128.0f;
}

LineMetrics Fonts::metrics(TextWeight w, float size) const {
  LineMetrics m = impl_->unit_metrics[int(family(w).front())];
  return {m.ascent * size, m.descent * size};
}

const std::pair<Face, std::uint32_t>& Fonts::lookup(TextWeight w, char32_t cp) {
  // Code points need 21 bits, so the family sits above them. Fallback picks are stored too, so the
  // faces are searched once per pair.
  std::uint32_t char_key = std::uint32_t(w) << 21 | (std::uint32_t(cp) & 0x1FFFFF);
  auto found = chars_.find(char_key);
  if (found != chars_.end()) return found->second;
  std::pair<Face, std::uint32_t> pick{family(w).front(), 0};
  for (Face f : family(w)) {
    if (FT_UInt gi = FT_Get_Char_Index(impl_->faces[int(f)], FT_ULong(cp))) {
      pick = {f, gi};
      break;
    }
  }
  if (pick.second == 0) {
    FT_Face first = impl_->faces[int(pick.first)];
    pick.second = FT_Get_Char_Index(first, 0xFFFD);
    // When '?' is absent as well, the index stays 0, the face's missing-glyph shape.
    if (pick.second == 0) pick.second = FT_Get_Char_Index(first, '?');
  }
  return chars_.emplace(char_key, pick).first->second;
}

Face Fonts::face_for(TextWeight w, char32_t cp) { return lookup(w, cp).first; }

SizedGlyph Fonts::glyph(TextWeight w, char32_t cp, float size) {
  float r = rung(size);
  float scale = size / r;
  auto [face, gi] = lookup(w, cp);
  // Face in the low 4 bits, four times the rung in the next 20, glyph index above. Characters that
  // share a glyph thus share its image. The returned pointer survives later insertions because
  // unordered_map doesn't move its elements.
  std::uint64_t key = std::uint64_t(gi) << 24 | std::uint64_t(rung_key(r)) << 4 | std::uint64_t(face);
  auto g = glyphs_.find(key);
  if (g != glyphs_.end()) return {&g->second, scale};
  return {&rasterize(face, gi, r, key), scale};
}

// A glyph that fails to load, render or pass the size test is still cached, without a texture, so
// it is not tried again at each use.
const GlyphImage& Fonts::rasterize(Face face, std::uint32_t glyph_index, float rung_size, std::uint64_t key) {
  GlyphImage out;
  FT_Face f = impl_->sized(face, rung_size);
  if (FT_Load_Glyph(f, glyph_index, kLoadFlags) == 0) {
    FT_GlyphSlot slot = f->glyph;
    out.advance = float(slot->linearHoriAdvance) / 65536.0f;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.width > 0 && bm.rows > 0 && bm.width <= kMaxGlyphSide && bm.rows <= kMaxGlyphSide &&
          bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch >= int(bm.width)) {
        // Predicts the shelf wrap below without touching the page, so both must use the same test.
        // At x 1000 a glyph 30 wide reaches 1031, past 1024, and its height is tested from the
        // next shelf. Earlier pages are not reconsidered.
        auto fits = [&](const Page& pg) {
          std::uint32_t y = pg.x + bm.width + 1 > kPageSide ? pg.y + pg.shelf + 1 : pg.y;
          return y + bm.rows + 1 <= kPageSide;
        };
        if (pages_.empty() || !fits(pages_.back())) {
          Page p;
          p.rgba.assign(std::size_t(kPageSide) * kPageSide * 4, 0);
          p.texture = create_texture(kPageSide, kPageSide, p.rgba);
          pages_.push_back(std::move(p));
        }
        Page& p = pages_.back();
        if (p.x + bm.width + 1 > kPageSide) {
          p.x = 1;
          p.y += p.shelf + 1;
          p.shelf = 0;
        }
        for (unsigned row = 0; row < bm.rows; ++row) {
          const std::uint8_t* src = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
          std::uint8_t* dst = &p.rgba[(std::size_t(p.y + row) * kPageSide + p.x) * 4];
          for (unsigned col = 0; col < bm.width; ++col, dst += 4) dst[0] = dst[1] = dst[2] = dst[3] = src[col];
        }
        out.x0 = float(slot->bitmap_left);
        // bitmap_top counts upward from the baseline, while the quad's y runs down.
        out.y0 = -float(slot->bitmap_top);
        out.x1 = out.x0 + float(bm.width);
        out.y1 = out.y0 + float(bm.rows);
        out.u0 = float(p.x) / kPageSide;
        out.v0 = float(p.y) / kPageSide;
        out.u1 = float(p.x + bm.width) / kPageSide;
        out.v1 = float(p.y + bm.rows) / kPageSide;
        out.texture = p.texture;
        // An empty range means nothing is pending, so it is replaced; otherwise it grows to cover
        // both.
        if (p.dirty_y1 <= p.dirty_y0) {
          p.dirty_y0 = p.y;
          p.dirty_y1 = p.y + bm.rows;
        } else {
          p.dirty_y0 = std::min(p.dirty_y0, p.y);
          p.dirty_y1 = std::max(p.dirty_y1, p.y + bm.rows);
        }
        p.x += bm.width + 1;
        p.shelf = std::max(p.shelf, std::uint32_t(bm.rows));
      }
    }
  }
  return glyphs_.emplace(key, out).first->second;
}

void Fonts::upload() {
  for (Page& p : pages_) {
    if (p.dirty_y1 > p.dirty_y0) update_texture_rows(p.texture, kPageSide, p.dirty_y0, p.dirty_y1, p.rgba);
    p.dirty_y0 = p.dirty_y1 = 0;
  }
}

void Fonts::install_imgui_font(ImFontAtlas& atlas) {
  // Inclusive pairs ended by 0; static because the atlas keeps the pointer, not a copy.
  static const ImWchar ranges[] = {0x0020, 0x024F, 0x2010, 0x206F, 0x20AC, 0x20AC, 0x2190, 0x21FF, 0};
  atlas.Clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting | ImGuiFreeTypeBuilderFlags_ForceAutoHint;
  ImFontConfig cfg;
  // The bytes are borrowed; otherwise the atlas would free them.
  cfg.FontDataOwnedByAtlas = false;
  cfg.OversampleH = cfg.OversampleV = 1;
  auto add = [&](Face face, bool merge) {
    FT_Face f = impl_->faces[int(face)];
    cfg.MergeMode = merge;
    // FreeType keeps the bytes it was opened from: the same borrowed buffer.
    atlas.AddFontFromMemoryTTF(const_cast<FT_Byte*>(f->stream->base), int(f->stream->size), kImGuiFontSize,
                               &cfg, ranges);
  };
  add(Face::ns700, false);
  // Merging adds to the font before it, so ns700 must come first; mono fills in what it lacks.
  add(Face::mono, true);
  if (!atlas.Build()) fatal("the GUI font atlas did not build");
  // Premultiplied (a, a, a, a) in place of Dear ImGui's (255, 255, 255, a):
  // the renderer uploads whichever RGBA pixels the atlas already holds.
  unsigned char* alpha = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsAlpha8(&alpha, &w, &h);
  // IM_ALLOC, because the atlas later releases this buffer with IM_FREE.
  auto* rgba = static_cast<unsigned int*>(IM_ALLOC(std::size_t(w) * std::size_t(h) * 4));
  for (int i = 0; i < w * h; ++i) rgba[i] = IM_COL32(alpha[i], alpha[i], alpha[i], alpha[i]);
  if (atlas.TexPixelsRGBA32) IM_FREE(atlas.TexPixelsRGBA32);
  atlas.TexPixelsRGBA32 = rgba;
}

}  // namespace tl

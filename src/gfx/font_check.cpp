#include "gfx/font_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <memory>
#include <vector>

namespace tl {

namespace {

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// The trial set: what the launcher's display texts are written in.
constexpr std::uint32_t kMustHave[] = {'A', 'E', 'O', 'a', 'e', 'o', '0', '1'};
constexpr int kTrialSizes[] = {12, 64};
// A glyph larger than this many times its size, or an atlas larger than this,
// is a broken or hostile font, not a display face.
constexpr int kMaxGlyphScale = 4;
constexpr std::size_t kTrialAtlasSide = 2048;

}  // namespace

Status check_font_file(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return fail("fonte vazia");
  if (bytes.size() > kMaxFontFileBytes) return fail("fonte grande demais");
  FT_Library raw_lib = nullptr;
  if (FT_Init_FreeType(&raw_lib) != 0) return fail("FreeType não iniciou");
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> lib(raw_lib);
  FT_Face raw_face = nullptr;
  if (FT_New_Memory_Face(lib.get(), bytes.data(), FT_Long(bytes.size()), 0, &raw_face) != 0)
    return fail("fonte ilegível");
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face(raw_face);
  if (!FT_IS_SCALABLE(face.get())) return fail("fonte sem contornos");
  // Every table must lie inside the file: FreeType reads them lazily, so a
  // cut file would otherwise open and fail glyph by glyph later.
  if (FT_IS_SFNT(face.get())) {
    std::vector<FT_Byte> table;
    for (FT_UInt i = 0;; ++i) {
      FT_ULong tag = 0, length = 0;
      if (FT_Sfnt_Table_Info(face.get(), i, &tag, &length) != 0) break;
      if (length > bytes.size()) return fail("fonte cortada");
      table.resize(length);
      FT_ULong got = length;
      if (FT_Load_Sfnt_Table(face.get(), tag, 0, table.data(), &got) != 0) return fail("fonte cortada");
    }
  }
  if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) return fail("fonte sem mapa Unicode");
  int upem = face->units_per_EM;
  if (upem < 16 || upem > 16384) return fail("fonte com unidades inválidas");
  // Ascent and descent as the text layout uses them.
  long ascent = face->ascender, descent = -long(face->descender);
  if (ascent <= 0 || descent < 0 || ascent + descent < upem / 2 || ascent + descent > upem * 3)
    return fail("fonte com métricas inválidas");
  for (std::uint32_t cp : kMustHave)
    if (FT_Get_Char_Index(face.get(), cp) == 0) return fail("fonte sem as letras básicas");

  // The trial atlas: every printable Latin-1 glyph at both sizes, packed in
  // shelves, exactly as the real glyph cache will rasterize them.
  std::vector<std::uint8_t> atlas(kTrialAtlasSide * kTrialAtlasSide);
  std::size_t x = 1, y = 1, shelf = 0;
  for (int size : kTrialSizes) {
    if (FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(size)) != 0) return fail("fonte não aceita o tamanho");
    for (std::uint32_t cp = 0x20; cp <= 0xFF; ++cp) {
      if (cp >= 0x7F && cp < 0xA0) continue;
      FT_UInt gi = FT_Get_Char_Index(face.get(), cp);
      if (gi == 0) continue;
      if (FT_Load_Glyph(face.get(), gi, FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT) != 0)
        return fail("fonte com glifo ilegível");
      FT_GlyphSlot slot = face->glyph;
      long adv = slot->advance.x / 64;
      if (adv < 0 || adv > size * kMaxGlyphScale) return fail("fonte com avanço inválido");
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return fail("fonte com glifo ilegível");
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.width > unsigned(size * kMaxGlyphScale) || bm.rows > unsigned(size * kMaxGlyphScale))
        return fail("fonte com glifo grande demais");
      if (bm.width == 0 || bm.rows == 0) continue;
      if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.pitch < int(bm.width))
        return fail("fonte com glifo em formato inesperado");
      if (x + bm.width + 1 > kTrialAtlasSide) {
        x = 1;
        y += shelf + 1;
        shelf = 0;
      }
      if (y + bm.rows + 1 > kTrialAtlasSide) return fail("fonte não cabe no atlas");
      for (unsigned r = 0; r < bm.rows; ++r) {
        const std::uint8_t* src = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
        std::copy_n(src, bm.width, &atlas[(y + r) * kTrialAtlasSide + x]);
      }
      x += bm.width + 1;
      shelf = std::max<std::size_t>(shelf, bm.rows);
    }
  }
  return {};
}

}  // namespace tl

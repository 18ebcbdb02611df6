#pragma once
// Checks a font file from outside (the user's game_font.ttf) before the text
// machinery or Dear ImGui touches it: FreeType must open it, find a Unicode
// map and sane metrics, and rasterize a trial set of glyphs at two sizes
// into a throw-away atlas within fixed limits. Any thread.
#include <cstdint>
#include <span>

#include "core/result.h"

namespace tl {

inline constexpr std::size_t kMaxFontFileBytes = 32u * 1024u * 1024u;

// Ok when the bytes are a usable scalable font; else why not (for the log).
Status check_font_file(std::span<const std::uint8_t> bytes);

}  // namespace tl

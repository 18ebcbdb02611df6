#pragma once
// Legend art: a portrait texture over a rectangle, and the glow panel that
// layers a portrait's four textures (shadow, white outline glow, colour
// cross-faded into grey and dark). Only adds shapes; keeps no state.
#include <optional>
#include <span>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/texture.h"

namespace tl {

class Painter;

// The layers of one call share the mirror flag and the optional convex clip.
struct ArtClip {
  std::span<const ImVec2> polygon;  // empty: no clip
  bool mirror = false;
};

void paint_legend_art(const Painter& p, const ArtClip& clip, TextureId texture, const Rect& r, Color tint);

// a: opacity; b, c: weights of the grey and dark versions; g: glow.
void paint_glow_rect(const Painter& p, const Portrait& portrait, const Rect& r, bool mirror, float a, float b, float c,
                     float g, std::span<const ImVec2> clip = {});

// The level colour (L, L, L, L) of a premultiplied texture tint.
constexpr Color level(std::uint8_t l) { return {l, l, l, l}; }

}  // namespace tl

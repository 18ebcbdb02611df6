#pragma once
// GUI textures of recoloured skins for the community previews, kept for the
// most recently used (skin, palette) pairs. Window thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "comunidade/community.h"
#include "core/repaint.h"
#include "skins/index.h"

namespace tl {

// Made by the window layer: a named texture from unpremultiplied RGBA pixels,
// with linear filtering for magnification and minification, clamped edges
// and linear mip-mapping.
using TextureMaker = std::function<TextureHandle(const std::string& name, std::uint32_t width, std::uint32_t height,
                                                 const std::vector<std::uint8_t>& rgba)>;

inline constexpr std::size_t kMaxRecolouredTextures = 72;
inline constexpr unsigned kSkinRequestsPerFrame = 2;

struct RecolouredTextures {
  struct Entry {
    TextureHandle texture;
    double last_use = 0;  // frame time, seconds
  };
  std::map<std::pair<std::int64_t, PaletteColours>, Entry> entries;
  // Textures that may still be built in this frame; the page sets it to
  // kSkinRequestsPerFrame at the start of every frame.
  unsigned skin_request_budget = 0;
};

// The texture of that skin in those colours: cached, or built now when the
// decoded skin is there and the frame's budget allows (the least recently
// used of 73 is dropped). None while the skin is requested or failed, or when
// the budget is spent (then a repaint is requested, to try next frame).
TextureHandle recoloured_preview_texture(RecolouredTextures& cache, const TextureMaker& make, const Repaint& repaint,
                                         const SkinsIndex& index, std::int64_t skin, const PaletteColours& colours,
                                         double now);

}  // namespace tl

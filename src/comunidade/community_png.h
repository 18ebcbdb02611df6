#pragma once
// PNG images that come from the maker's server (community previews, skin
// files), decoded to 8-bit RGBA.
#include <cstdint>
#include <optional>
#include <span>

#include "core/png.h"

namespace tl {

inline constexpr std::size_t kCommunityPngLimit = 64u * 1024u * 1024u;  // bytes of decoded image

// Palettes, low bit depths and transparency chunks are expanded; 16-bit
// samples keep their high byte (no gamma conversion, no premultiplying), so
// a skin's slot numbers and weights come through unchanged. None for any
// decoding error, truncated data or an image above the limit. Any thread.
std::optional<RgbaImage> decode_community_png(std::span<const std::uint8_t> bytes);

}  // namespace tl

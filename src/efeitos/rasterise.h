#pragma once
// The effect-sprite rasteriser: the game's effect animations (exported
// sprites of its SFX movie) drawn on the CPU into straight-alpha RGBA frames.
// Curves are flattened into 8 segments, polygons filled by scan lines with
// the non-zero winding rule at twice the output resolution and averaged
// down. No window and no I/O; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "efeitos/swf_tags.h"

namespace tl {

// One clip's frames: w x h x 4 bytes each, RGBA, straight alpha, rows top
// to bottom. A rendered clip has at least one frame.
struct SpriteClip {
  std::uint32_t w = 1, h = 1;
  std::vector<std::vector<std::uint8_t>> frames;
};

// The three clips the preview shows, always in the order of kEffectSpriteNames.
inline constexpr std::array<const char*, 3> kEffectSpriteNames = {"a_DashForward", "a_JumpDust01", "a_DashDust01"};
struct EffectSprites {
  std::array<SpriteClip, 3> clips;
};

// The longer side of a clip, in pixels.
inline constexpr std::uint32_t kSpriteClipSide = 300;

// What one clip may cost. A hostile SFX file in the game folder must not
// exhaust memory or hold the worker for long: a clip beyond any of these is
// refused. The game's own clips stay far below them.
struct SpriteLimits {
  std::size_t max_frames = 240;
  std::uint64_t max_pixels = 8u << 20;              // w x h x frames: 32 MiB of RGBA
  std::size_t max_display_entries = 256u << 10;     // over all frames
  std::size_t max_shape_items = 500'000;            // records and styles of the shapes used
  std::size_t max_shape_edges = 1'000'000;          // edges built from them
  std::uint64_t max_drawn_edges = 8'000'000;        // edges drawn, over all frames
  std::uint64_t max_fill_work = 1ull << 29;         // scan lines, crossings and pixel writes
};

struct ShapeEdge {
  std::uint32_t width = 0;  // line width, twips
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // twips
  std::optional<Rgba> fill0, fill1, line;
};

// The shape's edges from (0, 0): straight edges as they are, curves as 8
// segments; each with the colours of its fills and line (none for an index
// out of range or a fill that is not solid).
std::vector<ShapeEdge> build_shape_edges(const SwfShape& shape);

struct Segment {
  float x0, y0, x1, y1;
};

// Counts the work of filling; spend() is false once it is used up.
struct FillBudget {
  std::uint64_t left = ~std::uint64_t{0};
  bool spend(std::uint64_t n) {
    if (n > left) {
      left = 0;
      return false;
    }
    left -= n;
    return true;
  }
};

// Fills the closed outline (any order of segments) into a premultiplied float
// RGBA buffer of width x height pixels, sampling each pixel at its centre,
// non-zero winding. False when the budget ran out (the fill is then partial)
// or the buffer is smaller than width x height.
bool fill_polygon_scanlines(std::vector<float>& buffer, std::uint32_t width, std::uint32_t height,
                            std::span<const Segment> segments, Rgba colour, FillBudget& budget);

// The exported sprite `name` of the movie as a clip. Errors (English, for the
// log): "export {} missing", "sprite {} missing", "clip {} empty", or the
// limit a clip passed.
Result<SpriteClip> render_sprite_clip(const SwfMovie& movie, std::string_view name, const SpriteLimits& limits = {});

// The three clips from the bytes of an SFX file (FWS or CWS); the first error.
Result<EffectSprites> render_effect_sprites(std::string_view swf, const SpriteLimits& limits = {});

}  // namespace tl

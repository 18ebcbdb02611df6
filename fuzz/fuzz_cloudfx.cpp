// The effect-sprite tag reader and rasteriser on any bytes taken as the
// game's SFX file: nothing may crash or run away, and a clip that renders
// keeps the shape the preview relies on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "efeitos/rasterise.h"
#include "patchlib/swf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto fws = tl::swf_decompress(in);
  // Bytes that are no SWF are indexed as they are: the tag reader must cope.
  tl::SwfMovie movie = tl::index_swf_movie(fws ? std::move(*fws) : std::string(in));

  // Small limits keep each input quick; the limits themselves are under test.
  tl::SpriteLimits limits;
  limits.max_frames = 32;
  limits.max_pixels = 1u << 18;
  limits.max_display_entries = 4096;
  limits.max_shape_items = 20'000;
  limits.max_shape_edges = 50'000;
  limits.max_drawn_edges = 200'000;
  limits.max_fill_work = 1u << 22;

  int clips = 0;
  for (const auto& [name, id] : movie.exports) {
    if (++clips > 4) break;
    auto clip = tl::render_sprite_clip(movie, name, limits);
    if (!clip) continue;
    if (clip->w < 1 || clip->h < 1 || clip->w > tl::kSpriteClipSide || clip->h > tl::kSpriteClipSide) std::abort();
    if (clip->frames.empty() || clip->frames.size() > limits.max_frames) std::abort();
    for (const auto& f : clip->frames)
      if (f.size() != std::size_t(clip->w) * clip->h * 4) std::abort();
  }
  int shapes = 0;
  for (const auto& [id, span] : movie.shapes) {
    if (++shapes > 8) break;
    tl::SwfShape shape = tl::read_swf_shape(movie.body(span), span.shape_version, limits.max_shape_items);
    if (shape.records.size() > tl::kSwfMaxShapeRecords) std::abort();
    (void)tl::build_shape_edges(shape);
  }
  return 0;
}

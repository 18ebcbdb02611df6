#pragma once
// GPU textures for the painter. Pixels are handed over premultiplied (see
// premultiply()), as the whole drawing path blends them (ONE,
// ONE_MINUS_SRC_ALPHA). Window thread only. Without a current OpenGL context
// (tests of layout and meshes) textures get stand-in ids and uploads do
// nothing, so everything above them still runs.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tl {

using TextureId = void*;  // Dear ImGui's ImTextureID

// A legend portrait's four textures (the images' loader makes them, the art
// paints them), with its measures.
struct Portrait {
  std::string name;
  TextureId color = nullptr, grey = nullptr, dimmed = nullptr, silhouette = nullptr;
  float pad_ratio = 0;  // pad / height
  float width = 0, height = 0;
  std::uint32_t silhouette_width = 0, silhouette_height = 0;
};

// The levels of a mipmap chain below the full size, largest first, each the
// 2 x 2 mean of the one above, down to 1 x 1. Made on any thread, so the
// window thread only uploads them.
struct MipLevels {
  std::vector<std::vector<std::uint8_t>> pixels;
};
MipLevels make_mip_levels(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

struct TextureOptions {
  bool mipmaps = false;                // linear-mipmap-linear minification
  const MipLevels* levels = nullptr;  // with mipmaps: the chain made ahead for these pixels
};

// Straight-alpha RGBA pixels to premultiplied, in place.
void premultiply(std::span<std::uint8_t> rgba);

// A new texture from premultiplied RGBA pixels (width * height * 4 bytes);
// linear filtering, clamped edges.
TextureId create_texture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                         TextureOptions options = {});
// Replaces rows [y0, y1) of a texture made without mipmaps (full width).
void update_texture_rows(TextureId id, std::uint32_t width, std::uint32_t y0, std::uint32_t y1,
                         std::span<const std::uint8_t> all_rgba);
void delete_texture(TextureId id);

// Whether an OpenGL context is current on this thread.
bool have_gl_context();

}  // namespace tl

namespace tl {
// Sets blending to (ONE, ONE_MINUS_SRC_ALPHA) on the current context.
void set_premultiplied_blend();
}  // namespace tl

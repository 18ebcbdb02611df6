/*
 * Creates GUI textures from straight-alpha pixels, reuses them when the size allows, and turns
 * handles into card pictures; the texture is deleted when the last shared handle goes.
 */
#include "app/community/comunidade_textures.h"

namespace tl {

GuiTexture::~GuiTexture() {
  if (id) delete_texture(id);
}

TextureHandle make_gui_texture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                               bool mipmaps) {
  // premultiply works in place, so the caller's pixels are copied first.
  std::vector<std::uint8_t> pixels = rgba;
  premultiply(pixels);
  auto t = std::make_shared<GuiTexture>();
  t->id = create_texture(width, height, pixels, TextureOptions{mipmaps});
  t->width = width;
  t->height = height;
  t->mipmaps = mipmaps;
  return t;
}

TextureHandle replace_gui_texture(TextureHandle old, std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint8_t>& rgba) {
  auto* t = static_cast<const GuiTexture*>(old.get());
  // Also covers a null handle. Otherwise the pixels change in place and holders of the handle see
  // the new picture.
  if (!t || t->mipmaps || t->width != width || t->height != height) return make_gui_texture(width, height, rgba, false);
  std::vector<std::uint8_t> pixels = rgba;
  premultiply(pixels);
  update_texture_rows(t->id, width, 0, height, pixels);
  return old;
}

std::optional<CardImage> card_image(const TextureHandle& handle) {
  auto* t = static_cast<const GuiTexture*>(handle.get());
  if (!t) return std::nullopt;
  return CardImage{t->id, float(t->width), float(t->height)};
}

}  // namespace tl

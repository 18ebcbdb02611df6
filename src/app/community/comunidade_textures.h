#pragma once
// GUI textures behind the community code's opaque TextureHandle: every
// handle the app makes points at a GuiTexture, released with its last handle.
// Window thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/community/comunidade_cards.h"
#include "comunidade/community.h"
#include "gfx/texture.h"

namespace tl {

struct GuiTexture {
  TextureId id = nullptr;
  std::uint32_t width = 0, height = 0;
  bool mipmaps = false;
  GuiTexture() = default;
  GuiTexture(const GuiTexture&) = delete;
  GuiTexture& operator=(const GuiTexture&) = delete;
  ~GuiTexture();
};

// A texture from straight-alpha RGBA pixels (premultiplied on the way).
TextureHandle make_gui_texture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                               bool mipmaps);
// The same pixels into an existing texture of that size made without
// mipmaps (in place), else a new texture.
TextureHandle replace_gui_texture(TextureHandle old, std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint8_t>& rgba);
// The card picture of a handle; none for a null one.
std::optional<CardImage> card_image(const TextureHandle& handle);

}  // namespace tl

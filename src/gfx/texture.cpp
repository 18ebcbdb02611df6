#include "gfx/texture.h"

// GL 1.1 entry points (every OpenGL library exports them) through GLFW's
// platform-neutral include of the system header; later ones are looked up.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tl {

namespace {

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

#ifndef GL_TEXTURE_MAX_LEVEL
#define GL_TEXTURE_MAX_LEVEL 0x813D
#endif

// The next level of a mipmap chain: each pixel the mean of the 2 x 2 block
// under it (the last row or column of an odd side is left out, as the
// sizes round down). Premultiplied pixels average without dark fringes.
std::vector<std::uint8_t> half_size(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                                    std::uint32_t hw, std::uint32_t hh) {
  std::vector<std::uint8_t> out(std::size_t(hw) * hh * 4);
  const std::uint32_t dx = w > 1 ? 1 : 0, dy = h > 1 ? 1 : 0;
  for (std::uint32_t y = 0; y < hh; ++y)
    for (std::uint32_t x = 0; x < hw; ++x) {
      const std::uint8_t* a = &rgba[(std::size_t(2 * y) * w + 2 * x) * 4];
      const std::uint8_t* b = a + dx * 4;
      const std::uint8_t* c = a + std::size_t(dy) * w * 4;
      const std::uint8_t* d = c + dx * 4;
      std::uint8_t* o = &out[(std::size_t(y) * hw + x) * 4];
      for (int k = 0; k < 4; ++k) o[k] = std::uint8_t((a[k] + b[k] + c[k] + d[k] + 2) / 4);
    }
  return out;
}

std::uintptr_t g_stand_in_ids = 0;

GLuint gl_name(TextureId id) { return GLuint(reinterpret_cast<std::uintptr_t>(id)); }

}  // namespace

void premultiply(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    for (int c = 0; c < 3; ++c) rgba[i + c] = std::uint8_t((rgba[i + c] * a + 127) / 255);
  }
}

MipLevels make_mip_levels(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  MipLevels out;
  if (rgba.size() < std::size_t(width) * height * 4) return out;
  std::uint32_t w = width, h = height;
  while (w > 1 || h > 1) {
    const std::uint32_t hw = std::max(1u, w / 2), hh = std::max(1u, h / 2);
    out.pixels.push_back(half_size(out.pixels.empty() ? rgba : std::span<const std::uint8_t>(out.pixels.back()), w, h, hw, hh));
    w = hw;
    h = hh;
  }
  return out;
}

bool have_gl_context() { return glfwGetCurrentContext() != nullptr; }

TextureId create_texture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                         TextureOptions options) {
  if (!have_gl_context()) {
    // Stand-ins count down from the top so they never look like GL names.
    return reinterpret_cast<TextureId>(~std::uintptr_t(0) - ++g_stand_in_ids);
  }
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const bool mipmaps = options.mipmaps && !rgba.empty();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.empty() ? nullptr : rgba.data());
  // The smaller levels are made here rather than by the driver: a software
  // driver compiles shaders to make them, which cost the first frame more
  // than the averaging does.
  if (mipmaps) {
    MipLevels made;
    if (!options.levels) made = make_mip_levels(width, height, rgba);
    const MipLevels& chain = options.levels ? *options.levels : made;
    std::uint32_t w = width, h = height;
    GLint n = 0;
    for (const std::vector<std::uint8_t>& level : chain.pixels) {
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      glTexImage2D(GL_TEXTURE_2D, ++n, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, n);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(last));
  return reinterpret_cast<TextureId>(std::uintptr_t(tex));
}

void update_texture_rows(TextureId id, std::uint32_t width, std::uint32_t y0, std::uint32_t y1,
                         std::span<const std::uint8_t> all_rgba) {
  if (!have_gl_context() || y1 <= y0) return;
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glBindTexture(GL_TEXTURE_2D, gl_name(id));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(y0), GLsizei(width), GLsizei(y1 - y0), GL_RGBA, GL_UNSIGNED_BYTE,
                  all_rgba.data() + std::size_t(y0) * width * 4);
  glBindTexture(GL_TEXTURE_2D, GLuint(last));
}

void delete_texture(TextureId id) {
  if (!have_gl_context()) return;
  GLuint tex = gl_name(id);
  if (tex != 0 && std::uintptr_t(id) < 0xFFFFFFFFu) glDeleteTextures(1, &tex);
}

}  // namespace tl

namespace tl {
void set_premultiplied_blend() {
  if (!have_gl_context()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
}  // namespace tl

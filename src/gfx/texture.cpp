#include "gfx/texture.h"

// GL 1.1 entry points (every OpenGL library exports them) through GLFW's
// platform-neutral include of the system header; later ones are looked up.
#include <GLFW/glfw3.h>

#include <cstdint>

namespace tl {

namespace {

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

using GenerateMipmapFn = void (*)(GLenum);

std::uintptr_t g_stand_in_ids = 0;

GLuint gl_name(TextureId id) { return GLuint(reinterpret_cast<std::uintptr_t>(id)); }

}  // namespace

void premultiply(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    for (int c = 0; c < 3; ++c) rgba[i + c] = std::uint8_t((rgba[i + c] * a + 127) / 255);
  }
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
  auto generate_mipmap = options.mipmaps
                             ? reinterpret_cast<GenerateMipmapFn>(glfwGetProcAddress("glGenerateMipmap"))
                             : nullptr;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, generate_mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.empty() ? nullptr : rgba.data());
  if (generate_mipmap) generate_mipmap(GL_TEXTURE_2D);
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

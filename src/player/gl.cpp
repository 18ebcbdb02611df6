/*
 * Paints the current clip picture inside the GUI's own rendering. Any thread may put a picture in
 * the slot, which raises a counter; while building a frame the window thread stores a rectangle
 * and registers a callback. When the draw list is rendered, the callback builds the GL objects on
 * first use, uploads the three planes if the counter moved, and draws a quad whose shader turns
 * YUV into RGB. The slot's mutex covers these steps, and a failed set-up is remembered so that it
 * is not tried again.
 */
#include "player/gl.h"

// GLFW brings the system's GL header in the form each system needs.
#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tl {

namespace {

// [SECTION] GL entry points past 1.1, from the context's own loader.
struct GlCalls {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLDETACHSHADERPROC DetachShader;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  PFNGLGENERATEMIPMAPPROC GenerateMipmap;
};

template <class T>
bool load(T& fn, const char* name) {
  fn = reinterpret_cast<T>(glfwGetProcAddress(name));
  return fn != nullptr;
}

// The names of the calls the old interface can do without.
bool load_calls(GlCalls& g, bool new_interface, std::string& missing) {
  struct Entry {
    bool ok;
    const char* name;
  };
  // The entries are evaluated in order. For the last three, load() stands before the test of
  // new_interface, so the pointer is stored even where its absence is tolerated.
  const Entry entries[] = {
      {load(g.CreateShader, "glCreateShader"), "glCreateShader"},
      {load(g.ShaderSource, "glShaderSource"), "glShaderSource"},
      {load(g.CompileShader, "glCompileShader"), "glCompileShader"},
      {load(g.GetShaderiv, "glGetShaderiv"), "glGetShaderiv"},
      {load(g.GetShaderInfoLog, "glGetShaderInfoLog"), "glGetShaderInfoLog"},
      {load(g.CreateProgram, "glCreateProgram"), "glCreateProgram"},
      {load(g.AttachShader, "glAttachShader"), "glAttachShader"},
      {load(g.DetachShader, "glDetachShader"), "glDetachShader"},
      {load(g.DeleteShader, "glDeleteShader"), "glDeleteShader"},
      {load(g.BindAttribLocation, "glBindAttribLocation"), "glBindAttribLocation"},
      {load(g.LinkProgram, "glLinkProgram"), "glLinkProgram"},
      {load(g.GetProgramiv, "glGetProgramiv"), "glGetProgramiv"},
      {load(g.GetProgramInfoLog, "glGetProgramInfoLog"), "glGetProgramInfoLog"},
      {load(g.UseProgram, "glUseProgram"), "glUseProgram"},
      {load(g.GetUniformLocation, "glGetUniformLocation"), "glGetUniformLocation"},
      {load(g.Uniform1i, "glUniform1i"), "glUniform1i"},
      {load(g.GenBuffers, "glGenBuffers"), "glGenBuffers"},
      {load(g.BindBuffer, "glBindBuffer"), "glBindBuffer"},
      {load(g.BufferData, "glBufferData"), "glBufferData"},
      {load(g.EnableVertexAttribArray, "glEnableVertexAttribArray"), "glEnableVertexAttribArray"},
      {load(g.DisableVertexAttribArray, "glDisableVertexAttribArray"), "glDisableVertexAttribArray"},
      {load(g.VertexAttribPointer, "glVertexAttribPointer"), "glVertexAttribPointer"},
      {load(g.ActiveTexture, "glActiveTexture"), "glActiveTexture"},
      {load(g.GenVertexArrays, "glGenVertexArrays") || !new_interface, "glGenVertexArrays"},
      {load(g.BindVertexArray, "glBindVertexArray") || !new_interface, "glBindVertexArray"},
      {load(g.GenerateMipmap, "glGenerateMipmap") || !new_interface, "glGenerateMipmap"},
  };
  for (const auto& e : entries)
    if (!e.ok) {
      missing = e.name;
      return false;
    }
  return true;
}

// Filled by set_up() and used by the painting code; the pointers come from the context that is
// current at that moment.
GlCalls g_gl;

// The quad's corners serve as texture coordinates too. Corner (-1, -1), bottom left, maps to (0,
// 1) and (1, 1) maps to (1, 0): the flip is needed because a picture's top row is uploaded first
// and so lies at texture row 0.
constexpr const char* kVertexShader = R"(
#if NEW_SHADER_INTERFACE
in vec2 a_pos;
out vec2 v_uv;
#else
attribute vec2 a_pos;
varying vec2 v_uv;
#endif
void main() {
  v_uv = vec2(a_pos.x * 0.5 + 0.5, 0.5 - a_pos.y * 0.5);
  gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";

// The offsets are 16/255 and 128/255, the factors 255/219 and 255/224, which stretch limited range
// to 0..1. Luma 235 with both chroma values at 128 gives (0.92157 - 0.06275) * 1.16438 = 1.0 in
// all channels, which is white; luma 16 gives black. The clamp catches combinations outside the
// RGB range.
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
#if NEW_SHADER_INTERFACE
in vec2 v_uv;
out vec4 f_color;
#define SAMPLE texture
#else
varying vec2 v_uv;
#define SAMPLE texture2D
#endif
uniform sampler2D u_y;
uniform sampler2D u_u;
uniform sampler2D u_v;
void main() {
  float y = (SAMPLE(u_y, v_uv).r - 0.0627451) * 1.1643836;
  float u = (SAMPLE(u_u, v_uv).r - 0.5019608) * 1.1383929;
  float v = (SAMPLE(u_v, v_uv).r - 0.5019608) * 1.1383929;
  vec3 rgb = clamp(vec3(y + 1.5748 * v, y - 0.1873 * u - 0.4681 * v, y + 1.8556 * u), 0.0, 1.0);
#if NEW_SHADER_INTERFACE
  f_color = vec4(rgb, 1.0);
#else
  gl_FragColor = vec4(rgb, 1.0);
#endif
}
)";

// 0 and the compiler's log on failure.
GLuint compile(GLenum kind, const std::string& prefix, const char* body, std::string& error) {
  GLuint s = g_gl.CreateShader(kind);
  // The prefix goes first because a #version line must precede the rest of the shader. Null
  // lengths mean that both strings end at their zero byte.
  const char* parts[2] = {prefix.c_str(), body};
  g_gl.ShaderSource(s, 2, parts, nullptr);
  g_gl.CompileShader(s);
  GLint ok = 0;
  g_gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  char log[1024] = {};
  g_gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
  error = std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log;
  g_gl.DeleteShader(s);
  return 0;
}

// Builds the program, buffer and textures once; false (with the message on
// the standard error stream) when the context cannot.
bool set_up(PlayerFrameSlot& slot) {
  // Without a text the version counts as 0, which selects the old interface.
  const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  ShaderVersion version = shader_version_for(glsl ? glsl : "");
  std::string error;
  // Setting failed makes paint_clip_frame() return early from then on, so the message is printed
  // once per slot and not for every frame.
  auto give_up = [&] {
    std::fprintf(stderr, "player: shader: %s\n", error.c_str());
    slot.failed = true;
    return false;
  };
  // On failure, error receives the bare name of the missing call.
  if (!load_calls(g_gl, version.new_interface, error)) {
    error = "sem " + error;
    return give_up();
  }
  // For a desktop context with the new interface this gives "#version 140", then "#define
  // NEW_SHADER_INTERFACE 1", each on its own line; the #if tests in both shader bodies rely on it.
  std::string prefix = std::string(version.line) + "\n#define NEW_SHADER_INTERFACE " +
                       (version.new_interface ? "1" : "0") + "\n";
  GLuint vs = compile(GL_VERTEX_SHADER, prefix, kVertexShader, error);
  if (!vs) return give_up();
  GLuint fs = compile(GL_FRAGMENT_SHADER, prefix, kFragmentShader, error);
  if (!fs) {
    g_gl.DeleteShader(vs);
    return give_up();
  }
  GLuint program = g_gl.CreateProgram();
  g_gl.AttachShader(program, vs);
  g_gl.AttachShader(program, fs);
  // A location binding takes effect at the next link, so this must come before LinkProgram. The
  // vertex set-up here and in paint_clip_frame() relies on location 0.
  g_gl.BindAttribLocation(program, 0, "a_pos");
  g_gl.LinkProgram(program);
  // The linked program no longer needs the shader objects; once detached, they are freed by the
  // delete calls.
  g_gl.DetachShader(program, vs);
  g_gl.DetachShader(program, fs);
  g_gl.DeleteShader(vs);
  g_gl.DeleteShader(fs);
  GLint linked = 0;
  g_gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    g_gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("link: ") + log;
    return give_up();
  }
  slot.program = program;

  // Strip order: bottom left, bottom right, top left, top right, so four vertices make two
  // triangles that fill the viewport.
  static const float kCorners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  g_gl.GenBuffers(1, &slot.vertex_buffer);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, slot.vertex_buffer);
  g_gl.BufferData(GL_ARRAY_BUFFER, sizeof kCorners, kCorners, GL_STATIC_DRAW);
  // The vertex array records the enabled attribute and the buffer bound at this moment, so
  // painting needs to bind only the array. The old interface repeats these calls at each draw.
  if (version.new_interface) {
    g_gl.GenVertexArrays(1, &slot.vertex_array);
    g_gl.BindVertexArray(slot.vertex_array);
    g_gl.EnableVertexAttribArray(0);
    g_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  }
  glGenTextures(3, slot.textures);
  for (GLuint t : slot.textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The mipmap filter needs a complete chain, which upload() generates for the new interface
    // alone. Under the old one such a filter would leave the textures incomplete, and they would
    // sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, version.new_interface ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Uniform1i acts on the program in use. Sampler i is tied to texture unit i, where
  // paint_clip_frame() binds textures[i].
  g_gl.UseProgram(program);
  const char* samplers[3] = {"u_y", "u_u", "u_v"};
  for (int i = 0; i < 3; ++i) {
    GLint at = g_gl.GetUniformLocation(program, samplers[i]);
    if (at >= 0) g_gl.Uniform1i(at, i);
  }
  // Set last, because any value but NotSetUp tells the painter that the objects exist.
  slot.interface = version.new_interface ? PlayerFrameSlot::Interface::New : PlayerFrameSlot::Interface::Old;
  return true;
}

// The caller holds slot.mu. Texture storage is allocated only when the picture size changes;
// otherwise the bytes are replaced in place. The uploaded size starts at 0x0, so the first picture
// takes the allocating path.
void upload(PlayerFrameSlot& slot, const YuvFrame& f) {
  const bool fresh = f.width != slot.uploaded_width || f.height != slot.uploaded_height;
  const bool modern = slot.interface == PlayerFrameSlot::Interface::New;
  // Core profiles have no GL_LUMINANCE, and old contexts may lack GL_R8. Either format delivers
  // the byte in the red channel that the shader reads.
  const GLint internal = modern ? GL_R8 : GL_LUMINANCE;
  const GLenum format = modern ? GL_RED : GL_LUMINANCE;
  const GLsizei cw = GLsizei((f.width + 1) / 2), ch = GLsizei((f.height + 1) / 2);
  const struct {
    const std::vector<std::uint8_t>& plane;
    GLsizei w, h;
  } planes[3] = {{f.y, GLsizei(f.width), GLsizei(f.height)}, {f.u, cw, ch}, {f.v, cw, ch}};
  // Rows have no padding. Under the default alignment of 4, a 961-byte chroma row would be read as
  // 964 bytes, which skews the picture and runs past the plane.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, slot.textures[i]);
    if (fresh)
      glTexImage2D(GL_TEXTURE_2D, 0, internal, planes[i].w, planes[i].h, 0, format, GL_UNSIGNED_BYTE,
                   planes[i].plane.data());
    else
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, planes[i].w, planes[i].h, format, GL_UNSIGNED_BYTE,
                      planes[i].plane.data());
    // The upload writes level 0 only, so the smaller levels would still show an earlier picture.
    if (modern) g_gl.GenerateMipmap(GL_TEXTURE_2D);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  slot.uploaded_counter = slot.counter;
  slot.uploaded_width = f.width;
  slot.uploaded_height = f.height;
}

// Screen rectangle to framebuffer pixels (GL's origin is at the bottom).
struct FbRect {
  GLint x, y;
  GLsizei w, h;
};
// With a display 600 high at scale 2, a rectangle from (50, 100) to (250, 300) becomes x 100, y
// 1200 - 600 = 600, width 400 and height 400. The lower edge y1 gives GL's y, since GL counts
// upwards.
FbRect to_framebuffer(float x0, float y0, float x1, float y1) {
  const ImDrawData* dd = ImGui::GetDrawData();
  ImVec2 pos = dd ? dd->DisplayPos : ImVec2(0, 0);
  ImVec2 scale = dd ? dd->FramebufferScale : ImVec2(1, 1);
  float fb_h = (dd ? dd->DisplaySize.y : 0) * scale.y;
  return {GLint((x0 - pos.x) * scale.x), GLint(fb_h - (y1 - pos.y) * scale.y), GLsizei((x1 - x0) * scale.x),
          GLsizei((y1 - y0) * scale.y)};
}

// Called while the draw list is rendered, with the window's context current. The lock is held to
// the end, so show_video_frame() and clear_video_frame() wait until the picture is drawn.
void paint_clip_frame(const ImDrawList*, const ImDrawCmd* cmd) {
  auto& slot = *static_cast<PlayerFrameSlot*>(cmd->UserCallbackData);
  std::lock_guard lock(slot.mu);
  if (slot.failed) return;
  if (slot.interface == PlayerFrameSlot::Interface::NotSetUp && !set_up(slot)) return;
  if (!slot.frame) return;
  // A window that redraws faster than the clip's rate reuses the textures.
  if (slot.counter != slot.uploaded_counter) upload(slot, *slot.frame);

  const auto& r = slot.paint_rect;
  // The viewport takes the whole rectangle and the scissor just the visible part. A picture from x
  // 0 to 400 clipped at 100 therefore keeps its scale and loses its left quarter, instead of being
  // squeezed.
  FbRect view = to_framebuffer(r.x0, r.y0, r.x1, r.y1);
  // Clipped to where the GUI allows drawing as well.
  float cx0 = std::max(r.x0, cmd->ClipRect.x), cy0 = std::max(r.y0, cmd->ClipRect.y);
  float cx1 = std::min(r.x1, cmd->ClipRect.z), cy1 = std::min(r.y1, cmd->ClipRect.w);
  // An empty overlap draws nothing; a negative size would be a GL error in glScissor.
  if (cx1 <= cx0 || cy1 <= cy0) return;
  FbRect clip = to_framebuffer(cx0, cy0, cx1, cy1);
  glViewport(view.x, view.y, view.w, view.h);
  glEnable(GL_SCISSOR_TEST);
  glScissor(clip.x, clip.y, clip.w, clip.h);
  glDisable(GL_BLEND);
  g_gl.UseProgram(slot.program);
  for (int i = 0; i < 3; ++i) {
    g_gl.ActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, slot.textures[i]);
  }
  if (slot.interface == PlayerFrameSlot::Interface::New) {
    g_gl.BindVertexArray(slot.vertex_array);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  } else {
    g_gl.BindBuffer(GL_ARRAY_BUFFER, slot.vertex_buffer);
    g_gl.EnableVertexAttribArray(0);
    g_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Without a vertex array the enabled attribute is context-wide state and would leak into later
    // draws.
    g_gl.DisableVertexAttribArray(0);
  }
  g_gl.ActiveTexture(GL_TEXTURE0);
}

}  // namespace

// The textures keep the old picture, but the painter returns before drawing while frame is null.
void clear_video_frame(PlayerFrameSlot& slot) {
  std::lock_guard lock(slot.mu);
  slot.frame.reset();
  ++slot.counter;
}

void show_video_frame(PlayerFrameSlot& slot, std::shared_ptr<const YuvFrame> frame) {
  std::lock_guard lock(slot.mu);
  // If the slot was the last holder of the old picture, its deleter runs here and takes the frame
  // pool's mutex while slot.mu is held. Code holding the pool's mutex must therefore not lock a
  // slot.
  slot.frame = std::move(frame);
  ++slot.counter;
}

bool slot_has_frame(PlayerFrameSlot& slot) {
  std::lock_guard lock(slot.mu);
  return slot.frame != nullptr;
}

// "OpenGL ES GLSL ES 3.00" gives 300 and "#version 300 es"; "4.60" gives 460 and "#version 140";
// "1.30" gives 130 and "#version 120". A text without digits gives 0 and the oldest form.
ShaderVersion shader_version_for(const std::string& text) {
  bool es = text.find("OpenGL ES") != std::string::npos;
  // The first "major.minor" in the text.
  int major = 0, minor = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    char* end = nullptr;
    major = int(std::strtol(text.c_str() + i, &end, 10));
    if (*end == '.') minor = int(std::strtol(end + 1, nullptr, 10));
    break;
  }
  int v = major * 100 + minor;
  if (es) return v >= 300 ? ShaderVersion{"#version 300 es", true} : ShaderVersion{"#version 100", false};
  return v >= 140 ? ShaderVersion{"#version 140", true} : ShaderVersion{"#version 120", false};
}

void add_clip_frame_paint(ImDrawList* draw, PlayerFrameSlot& slot, float x0, float y0, float x1, float y1) {
  {
    // The callback reads the rectangle from the slot at render time, so a slot serves one
    // rectangle per frame.
    std::lock_guard lock(slot.mu);
    slot.paint_rect = {x0, y0, x1, y1};
  }
  draw->AddCallback(paint_clip_frame, &slot);
  // Must follow the paint callback, which changes the viewport, scissor, blending, program and
  // texture bindings that the GUI's next draws depend on.
  draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace tl

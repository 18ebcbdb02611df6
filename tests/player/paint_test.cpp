/*
 * Paints YUV pictures through the player's frame slot into a hidden OpenGL window and compares the
 * pixels read back with a BT.709 conversion done on the CPU. The window and GUI context are opened
 * once for the suite, and its tests are skipped without them. A test puts a picture into a slot
 * with show_video_frame, then frame() draws one GUI frame around it and returns the pixels.
 * Pictures are synthetic quadrants or one taken from the running decoder; the shader version test
 * needs no window.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "core/png.h"
#include "fixtures.h"
#include "player/decode.h"
#include "player/gl.h"
#include "player/loader.h"

namespace tl {
namespace {

// Desktop versions from 1.40 on get 140 and lower ones 120; ES versions get 300 es from 3.00 on
// and 100 below. An empty string is treated as an old desktop version.
TEST(Paint, TheShaderVersionFollowsTheContextsShadingLanguage) {
  struct Case {
    const char* glsl;
    const char* line;
    bool new_interface;
  };
  const Case cases[] = {
      {"4.60 NVIDIA", "#version 140", true},
      {"1.40", "#version 140", true},
      {"1.30", "#version 120", false},
      {"OpenGL ES GLSL ES 3.20", "#version 300 es", true},
      {"OpenGL ES GLSL ES 3.00", "#version 300 es", true},
      {"OpenGL ES GLSL ES 1.00", "#version 100", false},
      {"", "#version 120", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.glsl);
    auto v = shader_version_for(c.glsl);
    EXPECT_STREQ(v.line, c.line);
    EXPECT_EQ(v.new_interface, c.new_interface);
  }
}

// BT.709 limited range, as the shader computes it.
std::array<double, 3> rgb_of(double y, double u, double v) {
  // The constants are 16/255 and 255/219 for luma, 128/255 and 255/224 for chroma, so Y 16 becomes
  // 0 and Y 235 becomes 1. For (63, 102, 240), y is 0.215 and v is 0.5, so red comes to 1.002; the
  // clamp brings it back to 1.
  y = (y / 255 - 0.0627451) * 1.1643836;
  u = (u / 255 - 0.5019608) * 1.1383929;
  v = (v / 255 - 0.5019608) * 1.1383929;
  auto c = [](double x) { return std::clamp(x, 0.0, 1.0) * 255; };
  return {c(y + 1.5748 * v), c(y - 0.1873 * u - 0.4681 * v), c(y + 1.8556 * u)};
}

// A hidden window with the GUI's OpenGL 3.3 set-up, as the launcher's.
class PaintWindow : public ::testing::Test {
protected:
  static constexpr int kW = 320, kH = 200;

  // One window for the suite: opening one takes seconds under Wine.
  static void SetUpTestSuite() {
#if !defined(__SANITIZE_THREAD__)
    // On failure window_ stays null, and SetUp turns that into a skip.
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(kW, kH, "paint", nullptr, nullptr);
    if (!window_) return;
    glfwMakeContextCurrent(window_);
    ImGui::CreateContext();
    // Keeps ImGui from reading or writing its settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window_, false);
    ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
  }
  static void TearDownTestSuite() {
    if (window_) {
      // The backends go first, while the ImGui context and the OpenGL context they release things
      // from still exist.
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplGlfw_Shutdown();
      ImGui::DestroyContext();
      glfwDestroyWindow(window_);
      window_ = nullptr;
    }
    glfwTerminate();
  }
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the software GL driver's threads are not instrumented";
#endif
    if (!window_) GTEST_SKIP() << "no display here";
  }

  // One GUI frame: a grey background, the picture in the rectangle; the
  // pixels read back, rows top to bottom, RGBA.
  std::vector<std::uint8_t> frame(PlayerFrameSlot& slot, float x0, float y0, float x1, float y1) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // Overrides the sizes the GLFW backend has just set, so that one GUI unit is one pixel even on
    // a scaled display. It must come before ImGui::NewFrame, which takes them over.
    ImGui::GetIO().DisplaySize = ImVec2(kW, kH);
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
    ImGui::NewFrame();
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    bg->AddRectFilled(ImVec2(0, 0), ImVec2(kW, kH), IM_COL32(40, 40, 40, 255));
    add_clip_frame_paint(bg, slot, x0, y0, x1, y1);
    bg->AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(200, 0, 0, 255));  // the GUI draws on after it
    ImGui::Render();
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    std::vector<std::uint8_t> up(std::size_t(kW) * kH * 4), out(up.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    // OpenGL returns the bottom row first, so output row 0 is copied from row 199.
    for (int y = 0; y < kH; ++y)
      std::copy_n(&up[std::size_t(kH - 1 - y) * kW * 4], kW * 4, &out[std::size_t(y) * kW * 4]);
    return out;
  }
  static std::array<int, 3> at(const std::vector<std::uint8_t>& px, int x, int y) {
    const std::uint8_t* p = &px[(std::size_t(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static void save(const std::vector<std::uint8_t>& px, const std::string& name) {
    auto png = encode_png_rgba(kW, kH, px);
    // A failed assertion here leaves only save, not the test that called it.
    ASSERT_TRUE(png);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }

  static inline GLFWwindow* window_ = nullptr;
};

std::shared_ptr<YuvFrame> quadrants(std::uint32_t w, std::uint32_t h, const std::array<std::array<int, 3>, 4>& yuv) {
  auto f = std::make_shared<YuvFrame>();
  f->width = w;
  f->height = h;
  // Chroma planes are half size, rounded up: 63 x 35 gives 32 x 18. Rounding down would leave the
  // last column and row of luma without chroma.
  std::uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  f->y.resize(std::size_t(w) * h);
  f->u.resize(std::size_t(cw) * ch);
  f->v.resize(f->u.size());
  auto quad = [](std::uint32_t x, std::uint32_t y, std::uint32_t qw, std::uint32_t qh) { return (x >= qw) + 2 * (y >= qh); };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) f->y[y * w + x] = std::uint8_t(yuv[quad(x, y, w / 2, h / 2)][0]);
  for (std::uint32_t y = 0; y < ch; ++y)
    for (std::uint32_t x = 0; x < cw; ++x) {
      f->u[y * cw + x] = std::uint8_t(yuv[quad(x, y, cw / 2, ch / 2)][1]);
      f->v[y * cw + x] = std::uint8_t(yuv[quad(x, y, cw / 2, ch / 2)][2]);
    }
  return f;
}

TEST_F(PaintWindow, APictureIsPaintedInItsRectangleInBt709Colours) {
  PlayerFrameSlot slot;
  // Red, green, blue and white-ish in BT.709 limited range.
  const std::array<std::array<int, 3>, 4> colours = {{{63, 102, 240}, {173, 42, 26}, {32, 240, 118}, {200, 128, 128}}};
  struct Case {
    std::uint32_t w, h;
  };
  // An even picture, then one of odd sizes (its chroma planes are rounded up), then the first again.
  for (const Case c : {Case{64, 36}, Case{63, 35}, Case{64, 36}}) {
    SCOPED_TRACE(c.w);
    show_video_frame(slot, quadrants(c.w, c.h, colours));
    auto px = frame(slot, 40, 30, 232, 138);  // 192 x 108
    ASSERT_FALSE(slot.failed);
    // The rectangle starts at (40, 30) and its quadrants are 96 x 54, so the first centre is (40 +
    // 48, 30 + 27). Flat colour there keeps chroma blending at the borders out of the comparison.
    const int centres[4][2] = {{88, 57}, {184, 57}, {88, 111}, {184, 111}};
    for (int q = 0; q < 4; ++q) {
      auto want = rgb_of(colours[q][0], colours[q][1], colours[q][2]);
      auto got = at(px, centres[q][0], centres[q][1]);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 3) << "quadrant " << q << " channel " << ch;
    }
    // Outside the rectangle the GUI's own drawing stays, before and after the picture.
    EXPECT_EQ(at(px, 39, 80), (std::array<int, 3>{40, 40, 40}));
    EXPECT_EQ(at(px, 233, 80), (std::array<int, 3>{40, 40, 40}));
    EXPECT_EQ(at(px, 136, 29), (std::array<int, 3>{40, 40, 40}));
    EXPECT_EQ(at(px, 136, 139), (std::array<int, 3>{40, 40, 40}));
    EXPECT_EQ(at(px, 5, 5), (std::array<int, 3>{200, 0, 0}));
  }
  // No picture: nothing painted over the background.
  clear_video_frame(slot);
  auto empty = frame(slot, 40, 30, 232, 138);
  EXPECT_EQ(at(empty, 88, 57), (std::array<int, 3>{40, 40, 40}));
}

TEST_F(PaintWindow, ADecodedFixturePictureLooksLikeItsPlanes) {
  test::EnvGuard env;
  test::TempDir data;
  env.set("TAMBERLUNE_DATA", data.path().string());
  if (!test::have_codec()) GTEST_SKIP() << "no OpenH264 library here";
  auto clip = load_clip(test::player_fixture("baseline-mp3.mp4"), std::nullopt, nullptr);
  ASSERT_TRUE(clip) << clip.error();
  auto d = start_clip_decoder(test::player_fixture("baseline-mp3.mp4"), *clip->video_track(), std::move(clip->decoder));
  std::shared_ptr<const YuvFrame> picture;
  // Empties the queue in each round and notifies wake, so that a decoder waiting for room can go
  // on until the picture near 0.5 s arrives. The shared pointer keeps that picture after its entry
  // is popped.
  for (int i = 0; i < 2000 && !picture; ++i) {
    std::lock_guard lock(d.state->mu);
    for (; !d.state->queue.empty(); d.state->queue.pop_front())
      if (d.state->queue.front().time > 0.49 && d.state->queue.front().time < 0.51) picture = d.state->queue.front().frame;
    d.state->wake.notify_all();
    if (!picture) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Comes before the assertion, which would otherwise leave the test with the decoder still
  // running.
  stop_clip_decoder(d);
  ASSERT_TRUE(picture);

  PlayerFrameSlot slot;
  show_video_frame(slot, picture);
  // At 1:1 each pixel is its own luma sample; chroma is interpolated
  // between its samples as the texture unit does it.
  auto px = frame(slot, 100, 60, 228, 132);
  save(px, "player-paint.png");  // test output, to look at
  auto chroma = [&](const std::vector<std::uint8_t>& plane, int x, int y) {
    const int cw = 64, chh = 36;
    // The centre of pixel x lies at (x + 0.5) / 2 - 0.5 = x / 2 - 0.25 in chroma samples. Pixel 5
    // gives 2.25, three quarters of sample 2 and one of sample 3; pixel 0 gives -0.25 and is
    // clamped to the edge.
    double cx = std::clamp(x / 2.0 - 0.25, 0.0, cw - 1.0), cy = std::clamp(y / 2.0 - 0.25, 0.0, chh - 1.0);
    int x0 = int(cx), y0 = int(cy), x1 = std::min(x0 + 1, cw - 1), y1 = std::min(y0 + 1, chh - 1);
    double fx = cx - x0, fy = cy - y0;
    auto p = [&](int xx, int yy) { return double(plane[std::size_t(yy) * cw + xx]); };
    return (p(x0, y0) * (1 - fx) + p(x1, y0) * fx) * (1 - fy) + (p(x0, y1) * (1 - fx) + p(x1, y1) * fx) * fy;
  };
  int off = 0;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 128; ++x) {
      auto want = rgb_of(picture->y[std::size_t(y) * 128 + x], chroma(picture->u, x, y), chroma(picture->v, x, y));
      auto got = at(px, 100 + x, 60 + y);
      for (int ch = 0; ch < 3; ++ch) off += std::abs(got[ch] - want[ch]) > 3;
    }
  // One percent of the 27648 channel values, 276, may differ by more.
  EXPECT_LE(off, 128 * 72 * 3 / 100) << "channels more than 3 levels off";
}

}  // namespace
}  // namespace tl

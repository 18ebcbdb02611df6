// Sheets of everything the drawing routines paint, rendered in a real window
// through the same Dear ImGui OpenGL 3 renderer as the launcher, read back
// and written to PNG files (gfx-sheet-*.png in the working folder) for a
// person to look at; known pixels are checked here.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gfx/art.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gl_window.h"

namespace tl {
namespace {

using test::expect_near;
using test::Shot;

constexpr Color kBg{0x15, 0x12, 0x25, 255};

class Sheet : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    window_ = test::GlWindow::open("gfx sheet");
    if (window_) window_->set_file_prefix("gfx-sheet-");
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    if (!window_) GTEST_SKIP() << "no display";
  }

  // One frame: the background, then what paint adds; read back, saved.
  Shot render(const std::string& name, const std::function<void(Canvas&)>& paint) {
    return window_->render(name, kBg, paint);
  }

  static test::GlWindow* window_;
};

test::GlWindow* Sheet::window_ = nullptr;

TEST_F(Sheet, TextInEveryWeight) {
  int ink_rows = 0;
  Shot s = render("text", [&](Canvas& c) {
    Painter p = c.painter(Layer::normal);
    const TextWeight weights[] = {TextWeight::w600, TextWeight::w700, TextWeight::w800, TextWeight::disp, TextWeight::mono};
    const char* names[] = {"w600", "w700", "w800", "disp", "mono"};
    float y = 16;
    for (int w = 0; w < 5; ++w) {
      float x = 16;
      for (float size : {9.6f, 11.2f, 12.16f, 13.6f, 16.0f, 22.4f, 30.0f}) {
        Rect r = paint_text(p, {x, y}, {Anchor::left, Anchor::top}, std::string(names[w]) + " Ação", weights[w], size,
                            kTextColor, size > 20 ? 0 : 0.61f);
        x = r.max.x + 14;
      }
      y += 44;
    }
    // Wrapping, the row limit and markup.
    Painter box = p.with_clip({{16, 250}, {416, 500}});
    paint_rect_inner_outline(p, {{16, 250}, {416, 330}}, 1, {60, 53, 96, 255});
    auto job = text_job("O launcher aplica os patches, abre o jogo pela Steam e devolve o arquivo original quando a partida termina.",
                        TextWeight::w600, 13.6f, {149, 148, 190, 255}, 0, 392, 20.0f);
    auto g = c.type().layout(job);
    ink_rows = int(g->rows.size());
    paint_galley(box, {20, 254}, *g);
    auto cut = text_job("Um nome de arquivo longo demais para caber numa linha só.swf", TextWeight::w800, 11.2f, kTextColor,
                        0.4f, 300, std::nullopt, 1);
    paint_galley(p, {20, 350}, *c.type().layout(cut));
    auto mk = markup_job("Escolha a pasta onde está o **BrawlhallaAir.swf** (na Steam: `steamapps\\common\\Brawlhalla`).", 13.6f,
                         {149, 148, 190, 255}, {79, 227, 208, 255}, 600, 22.0f);
    paint_galley(p, {20, 390}, *c.type().layout(mk));
  });
  EXPECT_EQ(ink_rows, 2);
  // Background where nothing is drawn; bright ink inside the first word.
  expect_near(s.at(1050, 690), kBg);
  int bright = 0;
  for (int y = 16; y < 30; ++y)
    for (int x = 16; x < 60; ++x) bright += s.at(x, y).r > 200;
  EXPECT_GT(bright, 20);
}

TEST_F(Sheet, IconsShapesAndThePremultipliedPixel) {
  Shot s = render("shapes", [&](Canvas& c) {
    Painter p = c.painter(Layer::normal);
    float x = 16;
    for (std::string_view name : icon_names()) {
      paint_icon(p, name, {{x, 16}, {x + 36, 52}}, kTextColor);
      paint_icon(p, name, {{x, 64}, {x + 18, 82}}, {167, 139, 250, 255});
      x += 48;
    }
    paint_icon(p, "unknown", {{x, 16}, {x + 36, 52}}, kTextColor);
    paint_heart(p, {{16, 100}, {56, 140}}, {0xFF, 0x6B, 0x81, 255});
    const GradientStop stops[] = {{0, {255, 0, 0, 255}}, {0.5f, {0, 255, 0, 255}}, {1, {0, 0, 255, 255}}};
    paint_gradient_rect(p, {{80, 100}, {380, 140}}, false, stops);
    paint_gradient_rect(p, {{400, 100}, {440, 240}}, true, stops);
    paint_angled_gradient(p, {{460, 100}, {760, 240}}, stops);
    // A card with its soft shadow.
    paint_drop_shadow(p, {{80, 170}, {380, 260}}, 12, 24, 16, {0, 0, 0, 160});
    paint_rect(p, {{80, 170}, {380, 260}}, {0x1A, 0x17, 0x2E, 255});
    // Half-transparent white over the known background, premultiplied:
    // (128, 128, 128, 128) over bg gives 128 + bg · (1 − 128/255).
    paint_rect(p, {{800, 100}, {860, 160}}, {128, 128, 128, 128});
    // The same colour faded by the painter's opacity.
    paint_rect(p.with_opacity(0.5f), {{880, 100}, {940, 160}}, {255, 255, 255, 255});
    // Clipping: the second half of this bar is outside the clip.
    paint_rect(p.with_clip({{800, 200}, {860, 260}}), {{800, 200}, {920, 260}}, {255, 0, 0, 255});
  });
  const Color bg = kBg;
  auto over = [&](int v, int a, int b) { return std::uint8_t(v + b * (255 - a) / 255.0 + 0.5); };
  expect_near(s.at(830, 130), {over(128, 128, bg.r), over(128, 128, bg.g), over(128, 128, bg.b), 255});
  expect_near(s.at(910, 130), {over(128, 128, bg.r), over(128, 128, bg.g), over(128, 128, bg.b), 255});
  expect_near(s.at(830, 230), {255, 0, 0, 255});
  expect_near(s.at(890, 230), bg);
  // Gradient ends and middle.
  expect_near(s.at(81, 120), {255, 0, 0, 255}, 6);
  expect_near(s.at(230, 120), {0, 255, 0, 255}, 6);
  expect_near(s.at(378, 120), {0, 0, 255, 255}, 6);
  // The shadow darkens below the card, fading out further down.
  Color under = s.at(230, 261), far = s.at(230, 300);
  EXPECT_LT(under.r, bg.r);
  expect_near(far, bg);
  // The heart's middle is filled.
  expect_near(s.at(36, 122), {0xFF, 0x6B, 0x81, 255});
}

TEST_F(Sheet, PortraitInItsGlowPanelAndTheLogo) {
  auto portrait = load_legend_portrait("ember");
  ASSERT_TRUE(portrait);
  MarkImage mark = load_mark_image();
  Shot s = render("art", [&](Canvas& c) {
    Painter p = c.painter(Layer::normal);
    paint_rect(p, {{20, 20}, {360, 340}}, {0x1A, 0x17, 0x2E, 255});
    const ImVec2 slant[] = {{40, 30}, {350, 30}, {330, 330}, {20, 330}};
    paint_glow_rect(p, *portrait, {{60, 60}, {60 + 291, 60 + 256}}, false, 1, 0, 0, 1, slant);
    paint_glow_rect(p, *portrait, {{400, 60}, {400 + 145, 60 + 128}}, true, 1, 1, 0, 0);
    paint_glow_rect(p, *portrait, {{560, 60}, {560 + 145, 60 + 128}}, false, 1, 0, 1, 0.6f);
    for (float size : {42.0f, 126.0f}) {
      std::size_t i = pick_image_size(mark.sizes, size);
      float x = size < 100 ? 400 : 480;
      paint_legend_art(p, {}, mark.colour[i], {{x, 220}, {x + size, 220 + size}}, {167, 139, 250, 255});
      paint_legend_art(p, {}, mark.gold[i], {{x, 220}, {x + size, 220 + size}}, {0xF5, 0xD2, 0x8A, 255});
    }
  });
  // The glow panel: the white outline glow just outside the portrait's
  // shoulders, the portrait itself opaque inside.
  Color inside = s.at(60 + 145, 60 + 230);
  EXPECT_GT(int(inside.r) + inside.g + inside.b, 150);
  // Outside the clip polygon nothing of the portrait shows.
  expect_near(s.at(25, 40), {0x1A, 0x17, 0x2E, 255});
  // The grey copy is grey.
  Color grey = s.at(400 + 72, 60 + 118);
  EXPECT_NEAR(grey.r, grey.g, 3);
  EXPECT_NEAR(grey.g, grey.b, 3);
}

}  // namespace
}  // namespace tl

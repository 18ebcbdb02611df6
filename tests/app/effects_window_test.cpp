// The effects page in the shipped launcher, on an X server of the test's
// own: the explore list from a local maker's server, and the editor's
// preview drawn from an SFX file written here (never the game's), animated,
// recoloured by a preset chip and written for the engine by USAR, all with
// real pointer input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/png.h"
#include "efeitos/sprite_cache.h"
#include "gfx/color.h"
#include "gfx/theme.h"
#include "platform/process.h"
#include "support/game_fixture.h"
#include "support/local_server.h"
#include "support/run.h"
#include "support/swf_writer.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int32_t kPx = 20;  // twips per pixel
constexpr int kHexX = 898, kHexY = 432, kSwatchY = 330;  // the editor's hex field and current colour

// The three effect clips: a 20 px square that moves 10 px a frame over 8
// frames (98 x 28 px with the margins), a still 20 px square, and a bar that
// grows over 4 frames.
std::string effect_sfx() {
  std::vector<std::string> tags;
  tags.push_back(test::rect_shape(1, 0, 0, 20 * kPx, 20 * kPx, {255, 255, 255, 255}));
  tags.push_back(test::rect_shape(2, 0, 0, 30 * kPx, 10 * kPx, {255, 255, 255, 255}));
  test::SpriteWriter dash;
  for (std::int32_t f = 0; f < 8; ++f) dash.place(1, 1, test::Matrix{.tx = 10 * f * kPx}).show_frame();
  test::SpriteWriter jump;
  jump.place(1, 1).show_frame();
  test::SpriteWriter land;
  for (int f = 0; f < 4; ++f) land.place(1, 2, test::Matrix{.scale = std::pair(1.0, 0.25 * (f + 1))}).show_frame();
  tags.push_back(dash.tag(50, 8));
  tags.push_back(jump.tag(51));
  tags.push_back(land.tag(52, 4));
  tags.push_back(test::export_tag({{50, "a_DashForward"}, {51, "a_JumpDust01"}, {52, "a_DashDust01"}}));
  return test::swf_movie(tags);
}

struct Shot {
  RgbaImage img;
  Color at(int x, int y) const {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return Color{p[0], p[1], p[2], 255};
  }
  // The first and last x on row y whose colour is within 6 of c.
  std::optional<std::pair<int, int>> span(int y, Color c, int x0, int x1) const {
    std::optional<std::pair<int, int>> out;
    for (int x = x0; x < x1; ++x) {
      Color p = at(x, y);
      if (std::abs(p.r - c.r) > 6 || std::abs(p.g - c.g) > 6 || std::abs(p.b - c.b) > 6) continue;
      if (!out) out = std::pair(x, x);
      out->second = x;
    }
    return out;
  }
};

class EffectsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_display() || !display_.available()) GTEST_SKIP() << "needs an X server of its own";
    dir.write("game/BrawlhallaAir.swf", test::game_cws("11.00.36258", "original"));
    dir.write("game/steam_api64.dll", "dll");
    dir.write("game/SFX_1.swf", effect_sfx());
    server.reply("/status.json", 200, R"({"online": 3})");
    std::ofstream(dir / "launcher.conf") << "game_dir=" << (dir / "game").string() << "\n"
                                         << "status_url=" << server.url("/status.json") << "\n"
                                         << "manifest_url=" << server.url("/manifest.json") << "\n";
  }
  void TearDown() override {
    if (process_) {
      process_->kill();
      (void)process_->wait();
    }
  }

  bool start(std::vector<std::pair<std::string, std::string>> extra) {
    ProcessSpec req;
    req.program = TAMBERLUNE_EXE;
    req.env = {{"TAMBERLUNE_DATA", (dir / "data").string()},
               {"TAMBERLUNE_CONF", (dir / "launcher.conf").string()},
               {"HOME", (dir / "home").string()},
               {"XDG_DATA_HOME", (dir / "home" / "share").string()},
               {"XDG_CONFIG_HOME", (dir / "home" / "config").string()},
               {"LIBGL_ALWAYS_SOFTWARE", "1"},
               {"TAMBERLUNE_NO_REPORTS", "1"},
               {"TAMBERLUNE_NO_SPLASH", "1"},
               {"TAMBERLUNE_VIEW", "efeitos"}};
    req.env.insert(req.env.end(), extra.begin(), extra.end());
    req.in = StreamTarget::null();
    req.out = StreamTarget::to_file(dir / "out.txt");
    req.err = StreamTarget::to_file(dir / "err.txt");
    auto p = start_process(req);
    if (!p) {
      ADD_FAILURE() << p.error();
      return false;
    }
    process_ = std::move(*p);
    window_ = test::wait_for_process_window(process_->pid());
    return window_ != 0;
  }

  // Captures the window until check holds or the time is up; the last image stays in last.
  bool until(const std::function<bool(const Shot&)>& check, std::chrono::milliseconds limit = 15s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      auto img = test::capture_window(window_);
      if (img && img->width == 1060 && img->height == 700) {
        last = Shot{std::move(*img)};
        if (check(*last)) return true;
      }
      std::this_thread::sleep_for(15ms);
    }
    return false;
  }

  // With TLTEST_KEEP_SHOTS set, the image goes to that folder to be looked at.
  static void keep(const Shot& s, const std::string& name) {
    const char* folder = std::getenv("TLTEST_KEEP_SHOTS");
    if (!folder) return;
    auto png = encode_png_rgba(s.img.width, s.img.height, s.img.pixels);
    if (!png) return;
    fs::create_directories(folder);
    std::ofstream(fs::path(folder) / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }

  test::PrivateDisplay display_;
  test::TempDir dir;
  test::LocalServer server;
  std::optional<Process> process_;
  test::WindowId window_ = 0;
  std::optional<Shot> last;
};

TEST_F(EffectsWindow, ExploreListsTheServersEffects) {
  server.reply("/api/comunidade", 200, R"({"pages": 2, "items": [
      {"id": 7, "name": "Brasa", "author": "Ana", "downloads": 1200, "likes": 33,
       "fx": {"all": "#ff2a2a", "alpha": 150}},
      {"id": 8, "name": "Mar", "author": "Bia", "downloads": 4, "likes": 0, "liked": true,
       "fx": {"all": "legend", "dash": "#30e0ff", "parts": {"bits": false, "puff": true, "streak": true}}}]})");
  ASSERT_TRUE(start({}));
  // Row 1 (top 263): its TODOS swatch; row 2 (top 347): TODOS in the legend
  // marker colour and DASH in its own colour beside it.
  EXPECT_TRUE(until([](const Shot& s) {
    return s.at(250, 290) == rgb(0xFF2A2A) && s.at(250, 374) == rgb(0x4A7BD0) && s.at(292, 374) == rgb(0x30E0FF);
  })) << test::read_all(dir / "err.txt");
  if (last) keep(*last, "effects-explore");
  // The pager's page count, and the request for effects only.
  bool asked = false;
  for (const auto& r : server.requests())
    asked = asked || r.target == "/api/comunidade?kind=dashfx&sort=downloads&q=&page=0&per=12";
  EXPECT_TRUE(asked);

  // NO EDITOR on the first row opens its effect in the editor: the TODOS
  // swatch in its colour, the preview box beside it.
  test::pointer_click(window_, 779, 301);
  EXPECT_TRUE(until([](const Shot& s) { return s.at(590, 270) == rgb(0xFF2A2A) && s.at(238, 300) == rgb(0x16233A); }))
      << test::read_all(dir / "err.txt");
  if (last) keep(*last, "effects-explore-to-editor");
}

TEST_F(EffectsWindow, EditorPreviewAnimatesAndUsarWritesTheEffectFile) {
  ASSERT_TRUE(start({{"TAMBERLUNE_EFX_MODE", "1"}}));
  const Color box = rgb(0x16233A);
  // The game's white square in the dash column, once the clips are rendered.
  ASSERT_TRUE(until([&](const Shot& s) { return s.at(238, 300) == box && s.span(348, rgb(0xFFFFFF), 236, 301); }))
      << test::read_all(dir / "err.txt");
  keep(*last, "effects-editor-game-colour");

  // The cache holds the rendered clips with their sizes and frame counts.
  auto key = sfx_cache_key(dir / "game");
  ASSERT_TRUE(key);
  EXPECT_EQ(test::read_all(dir / "data" / "cloudfx" / *key / "meta.json"),
            R"({"clips":[{"w":98,"h":28,"n":8},{"w":28,"h":28,"n":1},{"w":38,"h":18,"n":4}]})");

  // VERMELHO: the TODOS swatch and the animation turn #ff2a2a.
  test::pointer_click(window_, 659, 398);
  const Color red = rgb(0xFF2A2A);
  ASSERT_TRUE(until([&](const Shot& s) { return s.at(590, 270) == red && s.span(348, red, 236, 301); }));
  const Shot first = *last;
  const auto first_span = first.span(348, red, 236, 301);
  // Two frames apart: the square has moved along the dash.
  ASSERT_TRUE(until([&](const Shot& s) {
    auto span = s.span(348, red, 236, 301);
    return span && span->first != first_span->first;
  }));
  keep(first, "effects-editor-preview-a");
  keep(*last, "effects-editor-preview-b");
  EXPECT_GE(last->span(348, red, 236, 301)->second - last->span(348, red, 236, 301)->first, 8);
  // The jump column's still square, in the same colour.
  EXPECT_TRUE(last->span(330, red, 310, 372));

  // USAR writes the file the engine reads.
  test::pointer_click(window_, 904, 619);
  const fs::path file = dir / "data" / "engine" / "storage" / "comunidade" / "efeito.json";
  const std::string expected = "{\n  \"all\": \"#ff2a2a\",\n  \"format\": \"tamberlune-dash-fx\"\n}";
  for (int i = 0; i < 500 && test::read_all(file) != expected; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(test::read_all(file), expected);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

// The editor's hex field shows its digits upper-cased while it is typed in:
// lower-case digits look the same as upper-case ones before the field loses
// focus.
TEST_F(EffectsWindow, TheHexFieldShowsTypedDigitsUpperCased) {
  ASSERT_TRUE(start({{"TAMBERLUNE_EFX_MODE", "1"}}));
  ASSERT_TRUE(until([&](const Shot& s) { return s.at(238, 300) == rgb(0x16233A); })) << test::read_all(dir / "err.txt");
  keep(*last, "effects-hex-start");
  test::pointer_click(window_, kHexX, kHexY);
  // The field's inside, its outline left out; the current colour beside the square.
  auto field = [](const Shot& s) {
    std::vector<Color> out;
    for (int y = kHexY - 12; y < kHexY + 12; ++y)
      for (int x = kHexX - 120; x < kHexX + 120; ++x) out.push_back(s.at(x, y));
    return out;
  };
  auto typed = [&](const char* text, std::uint32_t colour) {
    test::keyboard_press(window_, test::Key::select_all);
    test::keyboard_type(window_, text);
    return until([&](const Shot& s) { return s.at(1010, kSwatchY) == rgb(colour); });
  };
  ASSERT_TRUE(typed("ABCDEF", 0xABCDEF)) << "the typed colour was not taken";
  const Shot upper = *last;
  ASSERT_TRUE(typed("123456", 0x123456));
  ASSERT_TRUE(typed("abcdef", 0xABCDEF));
  keep(upper, "effects-hex-upper");
  keep(*last, "effects-hex-lower");
  EXPECT_TRUE(field(*last) == field(upper)) << "the typed lower-case digits show as typed";
}

// The explore rows' texts stop short of the row's buttons, cut with "…":
// nothing is painted in the 12 points before USAR.
TEST_F(EffectsWindow, ExploreRowTextsStopShortOfTheButtons) {
  server.reply("/api/comunidade", 200, R"({"pages": 1, "items": [
      {"id": 7, "name": "Brasa Dourada do Fim da Tarde!", "author": "Maria Eduarda Albuquerque",
       "downloads": 1234567, "likes": 765432, "fx": {"all": "#ff2a2a", "alpha": 150, "size": 150, "speed": 150,
       "parts": {"bits": false, "puff": true, "streak": true}}}]})");
  ASSERT_TRUE(start({}));
  ASSERT_TRUE(until([](const Shot& s) { return s.at(250, 290) == rgb(0xFF2A2A); })) << test::read_all(dir / "err.txt");
  keep(*last, "effects-explore-long");
  // USAR's left edge: the first column of its accent fill on the button row (r + 22 to r + 54).
  const Color accent = build_theme(kDefaultThemeColor, 0).accent_live;
  const Color fill = last->at(1020, 301);  // DENUNCIAR's inside: the row card
  int usar = 0;
  for (int x = 416; x < 1028 && !usar; ++x)
    if (last->at(x, 288) == accent) usar = x;
  ASSERT_GT(usar, 500) << "no USAR";
  // Row 1 spans y 263..343; its texts lie from r + 12 to r + 70.
  int ink = 0;
  for (int y = 275; y < 333; ++y)
    for (int x = usar - 12; x < usar - 1; ++x) ink += last->at(x, y) != fill;
  EXPECT_EQ(ink, 0) << "text runs under USAR at x " << usar;
}

}  // namespace
}  // namespace tl

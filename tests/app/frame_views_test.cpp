// The launcher as it ships, under an X server, with the window's frame and
// overlays on screen: the rail and the status strip against a local server
// with a build under way, the options page with its colour picker, what's
// new, the licence view, a toast and the splash. Each writes a screenshot
// (kept in TLTEST_KEEP_SHOTS when set, to be looked at) of the settled window,
// or of a moment of the splash, and checks pixels whose colour the layout
// fixes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/png.h"
#include "gfx/theme.h"
#include "platform/process.h"
#include "support/fake_builder.h"
#include "support/local_server.h"
#include "support/run.h"
#include "support/settled_frames.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

struct Shot {
  RgbaImage img;
  double first_frame_ms = 0;  // after the process started, as the launcher reports it
  double settled_ms = 0;      // the settled screenshot's moment, likewise
  Color at(int x, int y) const {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return Color{p[0], p[1], p[2], 255};
  }
  // Whether any pixel of row y between x0 and x1 has the colour.
  bool row_has(int y, int x0, int x1, Color c) const {
    for (int x = x0; x < x1; ++x)
      if (at(x, y) == c) return true;
    return false;
  }
};

std::string hex(Color c) { return color_to_hex(c); }

// Polls check until it holds or the generous limit passes.
template <class F>
bool within_limit(F check, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

class FrameViews : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test::have_display()) GTEST_SKIP() << "no X server";
  }

  Env base_env(const fs::path& data = {}) const {
    return {{"TAMBERLUNE_DATA", data.empty() ? (dir / "data").string() : data.string()},
               {"TAMBERLUNE_CONF", (dir / "launcher.conf").string()},
               {"HOME", (dir / "home").string()},
               {"XDG_DATA_HOME", (dir / "home" / "share").string()},
               {"XDG_CONFIG_HOME", (dir / "home" / "config").string()},
               {"LIBGL_ALWAYS_SOFTWARE", "1"},
               {"TAMBERLUNE_NO_REPORTS", "1"}};
  }
  // Runs the launcher to its screenshot with its files in dir: its first
  // settled frame; unsettled, the moment TAMBERLUNE_SHOT_AT after the first frame.
  std::optional<Shot> shot(const std::string& name, Env extra, bool settled = true) {
    const fs::path png = dir / (name + ".png");
    Env env = base_env();
    env.emplace_back("TAMBERLUNE_SHOT", png.string());
    env.emplace_back("TAMBERLUNE_TIMING", "1");
    if (settled) env.emplace_back("TAMBERLUNE_SHOT_SETTLED", "1");
    env.insert(env.end(), extra.begin(), extra.end());
    const test::RunResult r = test::run_program(TAMBERLUNE_EXE, {}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (const char* keep = std::getenv("TLTEST_KEEP_SHOTS")) {
      std::error_code ec;
      fs::create_directories(keep, ec);
      fs::copy_file(png, fs::path(keep) / ("frame-" + name + ".png"), fs::copy_options::overwrite_existing, ec);
    }
    const std::string bytes = test::read_all(png);
    auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!img || img->width != 1060 || img->height != 700) return std::nullopt;
    double first_frame_ms = 0;
    if (auto at = r.err.find("first frame after "); at != std::string::npos)
      first_frame_ms = std::strtod(r.err.c_str() + at + 18, nullptr);
    return Shot{std::move(*img), first_frame_ms, test::timing_ms(r.err, "settled").value_or(0)};
  }
  static void keep_image(const RgbaImage& img, const std::string& name) {
    const char* folder = std::getenv("TLTEST_KEEP_SHOTS");
    if (!folder) return;
    auto png = encode_png_rgba(img.width, img.height, img.pixels);
    if (!png) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::ofstream(fs::path(folder) / ("frame-" + name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }

  test::TempDir dir;
  const Theme noite = build_theme(kDefaultThemeColor, 0);
};

TEST_F(FrameViews, RailAndStripWithTheServerOnlineAndABuildUnderWay) {
  test::LocalServer server;
  server.reply("/status.json", 200, R"({"online": 12})");
  test::FakeBuilder f;
  const fs::path release = f.t / "build-may-end";
  f.script("status",
           {R"(print {"type":"status","supported":true,"up_to_date":false,"next":"full","tools_bytes":100,"cache_bytes":23})"});
  // The job stores progress at most every 250 ms: a second line after a pause.
  f.script("build", {test::progress_line(30), "sleep 400", test::progress_line(35, R"(,"eta_s":95)"),
                     "waitfile " + release.string() + " 60000", "exit 7"});
  f.t.write("steam/Brawlhalla/steam_api64.dll", "dll");
  std::ofstream(dir / "launcher.conf") << "client=engine\ngame_dir=" << f.game.string()
                                       << "\nmanifest_url=http://127.0.0.1:" << test::closed_port()
                                       << "/manifest.json\nstatus_url=" << server.url("/status.json") << "\n";
  // The build runs on and the server answers when it does: the settled
  // frames are watched until one shows the answer and the build's second
  // progress line.
  test::SettledFrames frames(dir / "settled");
  Env env = base_env(f.data);
  env.emplace_back("TAMBERLUNE_BUILDER", f.builder.string());
  env.push_back(frames.env());
  ProcessSpec req;
  req.program = TAMBERLUNE_EXE;
  req.env = env;
  req.in = StreamTarget::null();
  req.out = StreamTarget::to_file(dir / "out.txt");
  req.err = StreamTarget::to_file(dir / "err.txt");
  auto launcher = start_process(req);
  ASSERT_TRUE(launcher) << launcher.error();
  auto at = [](const RgbaImage& img, int x, int y) {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return Color{p[0], p[1], p[2], 255};
  };
  const bool shown = frames.until([&](const RgbaImage& img) {
    int gold = 0;
    for (int x = 450; x < 930; ++x) gold += at(img, x, 66) == kGold;
    return at(img, 235, 23) == kOnline && gold > 0 && at(img, 1036, 66) == noite.line;
  });
  std::ofstream(release.string());
  launcher->kill();
  (void)launcher->wait();
  ASSERT_TRUE(frames.last()) << frames.describe() << "\n" << test::read_all(f.data / "launcher.log");
  keep_image(*frames.last(), "rail-strip");
  EXPECT_TRUE(shown) << "the online pill and the build's bar never showed together; " << frames.describe();
  const std::optional<Shot> s = Shot{*frames.last()};
  // The rail: its fill, the selected entry's bar at "Jogar", the news badge in gold.
  EXPECT_EQ(hex(s->at(100, 450)), hex(noite.bg_deep));
  EXPECT_EQ(hex(s->at(13, 97)), hex(noite.accent_live));
  EXPECT_EQ(hex(s->at(158, 132)), hex(kGold));
  EXPECT_EQ(hex(s->at(199, 400)), hex(noite.line));
  // The pill: its dot in the online green, its glow around it.
  EXPECT_EQ(hex(s->at(235, 23)), hex(kOnline));
  EXPECT_NE(hex(s->at(230, 17)), hex(noite.bg));
  // The rules of the strip.
  EXPECT_EQ(hex(s->at(600, 46)), hex(noite.line));
  EXPECT_EQ(hex(s->at(600, 86)), hex(noite.line));
  // The build's note: a gold bar on the panel track, and CANCELAR's outline at the right.
  EXPECT_TRUE(s->row_has(66, 450, 930, kGold)) << "no progress bar";
  EXPECT_TRUE(s->row_has(66, 400, 930, noite.panel)) << "no bar track";
  EXPECT_EQ(hex(s->at(1036, 66)), hex(noite.line));
}

TEST_F(FrameViews, OptionsWithTheColourPicker) {
  auto top = shot("options-picker", {{"TAMBERLUNE_VIEW", "opcoes"}, {"TAMBERLUNE_PICK", "1"},
                                     {"TAMBERLUNE_NO_SPLASH", "1"}});
  ASSERT_TRUE(top);
  // The preset swatches of the colour card, the selected one ringed in the text colour.
  EXPECT_EQ(hex(top->at(496, 540)), "#a78bfa");
  EXPECT_EQ(hex(top->at(534, 540)), "#4fe3d0");
  EXPECT_EQ(hex(top->at(686, 540)), "#7ee08a");
  EXPECT_EQ(hex(top->at(478, 525)), hex(kTextColor));
  // The options' cards are panel_dark inside.
  EXPECT_EQ(hex(top->at(700, 200)), hex(noite.panel_dark));

  auto scrolled = shot("options-picker-scrolled", {{"TAMBERLUNE_VIEW", "opcoes"}, {"TAMBERLUNE_PICK", "1"},
                                                   {"TAMBERLUNE_NO_SPLASH", "1"}, {"TAMBERLUNE_SCROLL", "400"}});
  ASSERT_TRUE(scrolled);
  // Scrolled by 400 the picker's top is at 177: the preview in the launcher
  // colour, the hue bar red at its top, the square white at its top-left and
  // black along its bottom.
  EXPECT_EQ(hex(scrolled->at(900, 190)), "#a78bfa");
  const Color red = scrolled->at(850, 178);
  EXPECT_GT(red.r, 250);
  EXPECT_LT(red.g + red.b, 24);
  const Color corner = scrolled->at(238, 178);
  EXPECT_GT(corner.r, 245);
  EXPECT_GT(corner.b, 245);
  const Color bottom = scrolled->at(600, 326);
  EXPECT_LT(bottom.r + bottom.g + bottom.b, 12);
}

TEST_F(FrameViews, WhatsNewAndTheLicenceView) {
  auto news = shot("whats-new", {{"TAMBERLUNE_WHATSNEW", "1"}});
  ASSERT_TRUE(news);
  EXPECT_EQ(hex(news->at(343, 350)), hex(noite.accent_live));  // the panel's border
  EXPECT_EQ(hex(news->at(360, 350)), hex(noite.panel_dark));   // its fill left of the list
  const Color dimmed = news->at(100, 450);
  EXPECT_LT(dimmed.r, noite.bg_deep.r);  // the rail under the dim
  EXPECT_NE(hex(dimmed), hex(noite.bg_deep));

  auto license = shot("license", {{"TAMBERLUNE_LICENSE", "1"}});
  ASSERT_TRUE(license);
  EXPECT_EQ(hex(license->at(269, 300)), hex(noite.accent_live));
  EXPECT_EQ(hex(license->at(295, 530)), hex(noite.bg_deep));  // the text area
  EXPECT_EQ(hex(license->at(963, 190)), hex(noite.accent_live));  // the thumb: the text is longer than the area
  int bright = 0;
  for (int y = 112; y < 136; ++y)
    for (int x = 322; x < 500; ++x) bright += license->at(x, y).r > 200;
  EXPECT_GT(bright, 40) << "no title";
}

TEST_F(FrameViews, ToastAndSplash) {
  // The toast comes with the first frame and stays 2.95 s: the first settled
  // frame shows it faded in.
  auto toast = shot("toast", {{"TAMBERLUNE_TOAST", "Patches atualizados."}, {"TAMBERLUNE_NO_SPLASH", "1"}});
  ASSERT_TRUE(toast);
  // On the play page the box is centred on x 482, 40 high, its bottom at 678.
  // A machine too busy to settle while the toast rests cannot show it.
  if (toast->settled_ms - toast->first_frame_ms < test::kToastAtRestUntilMs) {
    EXPECT_EQ(hex(toast->at(482, 677)), hex(noite.accent_live)) << "first frame after " << toast->first_frame_ms << " ms";
    EXPECT_EQ(hex(toast->at(482, 639)), hex(noite.accent_live));
    EXPECT_EQ(hex(toast->at(482, 642)), hex(noite.bg_deep));
  } else {
    std::printf("settled %.0f ms after the first frame, after the toast's rest\n",
                toast->settled_ms - toast->first_frame_ms);
  }

  // The splash moves while it shows: these two are moments after the first frame.
  auto splash = shot("splash", {{"TAMBERLUNE_SHOT_AT", "0.2"}}, false);
  ASSERT_TRUE(splash);
  EXPECT_EQ(hex(splash->at(100, 450)), hex(noite.bg));  // the rail is covered
  EXPECT_EQ(hex(splash->at(900, 650)), hex(noite.bg));  // and the play button
  // The bar's start, 64.5 below the logo, whose size the entrance still grows.
  bool bar = false;
  for (int y = 420; y < 440; ++y) bar = bar || splash->at(425, y) == noite.accent_live;
  EXPECT_TRUE(bar);

  auto reduced =
      shot("splash-reduced", {{"TAMBERLUNE_REDUCED_MOTION", "1"}, {"TAMBERLUNE_SHOT_AT", "0.05"}}, false);
  ASSERT_TRUE(reduced);
  // At full size from the first frame: the bar sits 64.5 below the logo's bottom (366).
  EXPECT_EQ(hex(reduced->at(425, 431)), hex(noite.accent_live));
  EXPECT_EQ(hex(reduced->at(100, 450)), hex(noite.bg));
  EXPECT_NE(hex(reduced->at(490, 310)), hex(noite.bg));  // the logo's moon, drawn at once
}

// The launcher started in the background on an X server of the test's own,
// with the files of FrameViews and its settled frames in dir / "settled".
class DrivenFrame : public FrameViews {
protected:
  void SetUp() override {
    display_.emplace();
    if (!display_->available()) GTEST_SKIP() << "needs an X server of its own";
  }
  void TearDown() override {
    if (launcher_) {
      launcher_->kill();
      (void)launcher_->wait();
    }
  }
  // The window, shown and settled; 0 when it never came.
  test::WindowId start(Env extra) {
    Env env = base_env();
    env.push_back(frames.env());
    env.emplace_back("TAMBERLUNE_NO_SPLASH", "1");
    env.insert(env.end(), extra.begin(), extra.end());
    ProcessSpec req;
    req.program = TAMBERLUNE_EXE;
    req.env = env;
    req.in = StreamTarget::null();
    req.out = StreamTarget::to_file(dir / "out.txt");
    req.err = StreamTarget::to_file(dir / "err.txt");
    auto p = start_process(req);
    if (!p) {
      ADD_FAILURE() << p.error();
      return 0;
    }
    launcher_ = std::move(*p);
    const test::WindowId w = test::wait_for_process_window(launcher_->pid());
    if (!w || !test::wait_window_visible(w, true) || !frames.wait_settled()) {
      ADD_FAILURE() << "the window never settled; " << frames.describe();
      return 0;
    }
    return w;
  }
  static Color pixel(const RgbaImage& img, int x, int y) {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return Color{p[0], p[1], p[2], 255};
  }

  test::SettledFrames frames{dir / "settled"};
  const Theme noite = build_theme(kDefaultThemeColor, 0);

private:
  std::optional<test::PrivateDisplay> display_;
  std::optional<Process> launcher_;
};

// Escape closes the view on top only: the licence view over what's new
// first, what's new with the next Escape.
TEST_F(DrivenFrame, EscapeClosesOnlyTheViewOnTop) {
  const test::WindowId w = start({{"TAMBERLUNE_WHATSNEW", "1"}, {"TAMBERLUNE_LICENSE", "1"}});
  ASSERT_TRUE(w);
  auto licence = [&](const RgbaImage& img) { return pixel(img, 269, 300) == noite.accent_live; };
  auto whats_new = [&](const RgbaImage& img) { return pixel(img, 343, 350) == noite.accent_live; };
  // What's new lies under the licence view, its border dimmed and covered.
  ASSERT_TRUE(frames.until(licence)) << "the licence view never showed; " << frames.describe();
  test::keyboard_press(w, test::Key::escape);
  ASSERT_TRUE(frames.until([&](const RgbaImage& img) { return !licence(img); }))
      << "Escape left the licence view open; " << frames.describe();
  ASSERT_TRUE(frames.last());
  keep_image(*frames.last(), "escape-licence");
  EXPECT_TRUE(whats_new(*frames.last())) << "Escape closed what's new under the licence view too";
  test::keyboard_press(w, test::Key::escape);
  EXPECT_TRUE(frames.until([&](const RgbaImage& img) { return !whats_new(img); }))
      << "the second Escape left what's new open; " << frames.describe();
}

// ALTERAR on a system without zenity and kdialog says so in a toast.
TEST_F(DrivenFrame, ChangingTheGameFolderWithoutAFolderPickerSaysSo) {
  fs::create_directories(dir / "empty-path");
  const test::WindowId w = start({{"TAMBERLUNE_VIEW", "opcoes"}, {"PATH", (dir / "empty-path").string()}});
  ASSERT_TRUE(w);
  test::pointer_click(w, 990, 202);  // ALTERAR of "Pasta do jogo"
  EXPECT_TRUE(frames.until_record([](const test::SettledRecord& r) {
    return r.toast == "Não achei um seletor de pastas neste sistema. Instale o zenity (ou o kdialog) e tente de novo.";
  })) << frames.describe() << "; toast: " << (frames.record() ? frames.record()->toast : "");
}

// The colour picker's saturation/value square shows the system's crosshair
// while the pointer is over it, and the usual pointer again once it leaves.
TEST_F(DrivenFrame, TheColourSquareShowsTheCrosshair) {
  const test::WindowId w = start({{"TAMBERLUNE_VIEW", "criar"}});
  ASSERT_TRUE(w);
  const auto crosshair = test::crosshair_cursor();
  ASSERT_TRUE(crosshair) << "no cursor image from the X server";
  test::pointer_move(w, 600, 650);  // off the square, on the page
  ASSERT_TRUE(frames.wait_settled());
  const auto away = test::pointer_cursor();
  ASSERT_TRUE(away);
  EXPECT_NE(*away, *crosshair);
  test::pointer_move(w, 860, 280);  // the square of the palette editor
  EXPECT_TRUE(within_limit([&] { return test::pointer_cursor() == crosshair; }))
      << "the square shows another cursor; " << frames.describe();
  test::pointer_move(w, 600, 650);
  EXPECT_TRUE(within_limit([&] { return test::pointer_cursor() != crosshair; }))
      << "the crosshair stayed off the square";
}

// CANCELAR pressed with the pointer, on an X server of the test's own: the
// builder's "cancel" runs and the build stops.
TEST(FrameInput, CancelarRunsTheBuildersCancel) {
  using namespace std::chrono_literals;
  test::PrivateDisplay display;
  if (!display.available()) GTEST_SKIP() << "needs an X server of its own";
  test::TempDir dir;
  test::FakeBuilder f;
  const fs::path marker = f.t / "cancel-asked";
  f.script("status",
           {R"(print {"type":"status","supported":true,"up_to_date":false,"next":"full","tools_bytes":100,"cache_bytes":23})"});
  f.script("build", {test::progress_line(30), "sleep 400", test::progress_line(35),
                     "waitfile " + marker.string() + " 60000", "exit 7"});
  f.script("cancel", {"touch " + marker.string()});
  f.t.write("steam/Brawlhalla/steam_api64.dll", "dll");
  std::ofstream(dir / "launcher.conf") << "client=engine\ngame_dir=" << f.game.string()
                                       << "\nmanifest_url=http://127.0.0.1:" << test::closed_port()
                                       << "/manifest.json\nstatus_url=http://127.0.0.1:" << test::closed_port()
                                       << "/status.json\n";
  test::SettledFrames frames(dir / "settled");
  ProcessSpec req;
  req.program = TAMBERLUNE_EXE;
  req.env = {frames.env(),
             {"TAMBERLUNE_DATA", f.data.string()},       {"TAMBERLUNE_CONF", (dir / "launcher.conf").string()},
             {"TAMBERLUNE_BUILDER", f.builder.string()}, {"HOME", (dir / "home").string()},
             {"XDG_CONFIG_HOME", (dir / "home" / "config").string()}, {"LIBGL_ALWAYS_SOFTWARE", "1"},
             {"TAMBERLUNE_NO_REPORTS", "1"},             {"TAMBERLUNE_NO_SPLASH", "1"}};
  req.in = StreamTarget::null();
  req.out = StreamTarget::to_file(dir / "out.txt");
  req.err = StreamTarget::to_file(dir / "err.txt");
  auto launcher = start_process(req);
  ASSERT_TRUE(launcher) << launcher.error();
  auto called = [&](const char* sub) {
    for (const auto& c : f.calls())
      if (c.at(0) == sub) return true;
    return false;
  };
  auto eventually = [](auto check, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (check()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return check();
  };
  const test::WindowId w = test::wait_for_process_window(launcher->pid());
  ASSERT_TRUE(w);
  const Theme noite = build_theme(kDefaultThemeColor, 0);
  // The button's outline at the strip's right end, once the build has stored its progress.
  ASSERT_TRUE(eventually(
      [&] {
        auto img = test::capture_window(w);
        if (!img || img->width != 1060) return false;
        const std::uint8_t* p = &img->pixels[(std::size_t(66) * 1060 + 1036) * 4];
        return called("build") && Color{p[0], p[1], p[2], 255} == noite.line;
      },
      30s))
      << test::read_all(f.data / "launcher.log");
  // Pressed once the frame has settled with the button drawn, not while it fades in.
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 1000, 66);
  EXPECT_TRUE(eventually([&] { return called("cancel"); }, 15s)) << "no cancel";
  EXPECT_TRUE(fs::exists(marker));
  launcher->kill();
  (void)launcher->wait();
}

}  // namespace
}  // namespace tl

// The real launcher under an X server: screenshots of every start page and
// theme, real pointer input, the close request around a running play, the
// start-up against a local maker's server, on_exit stopping a build, and a
// problem report typed and sent from its form.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "core/png.h"
#include "gfx/theme.h"
#include "patcher/backup.h"
#include "patchlib/digest.h"
#include "patchlib/pack.h"
#include "patchlib/swf.h"
#include "support/delta_writer.h"
#include "support/pack_writer.h"
#include "platform/process.h"
#include "support/env_guard.h"
#include "support/fake_builder.h"
#include "support/game_fixture.h"
#include "support/local_server.h"
#include "support/manifest_writer.h"
#include "support/platform.h"
#include "support/run.h"
#include "support/settled_frames.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// A launcher started in the background with its files in a temp folder.
class Running {
public:
  Running(const fs::path& program, const fs::path& dir, Env extra) : dir_(dir) {
    ProcessSpec req;
    req.program = program;
    req.env = {{"TAMBERLUNE_DATA", (dir / "data").string()},
               {"TAMBERLUNE_CONF", (dir / "launcher.conf").string()},
               {"HOME", (dir / "home").string()},
               {"XDG_DATA_HOME", (dir / "home" / "share").string()},
               {"XDG_CONFIG_HOME", (dir / "home" / "config").string()},
               {"LIBGL_ALWAYS_SOFTWARE", "1"},
               {"TAMBERLUNE_NO_REPORTS", "1"}};  // no report notice over the page
    req.env.insert(req.env.end(), extra.begin(), extra.end());
    req.in = StreamTarget::null();
    req.out = StreamTarget::to_file(dir / "out.txt");
    req.err = StreamTarget::to_file(dir / "err.txt");
    auto p = start_process(req);
    if (p) process_ = std::move(*p);
    else ADD_FAILURE() << "could not start " << program << ": " << p.error();
  }
  ~Running() {
    if (process_ && !ended_) {
      process_->kill();
      (void)process_->wait();
    }
  }
  std::uint32_t pid() const { return process_ ? process_->pid() : 0; }
  // The exit code, or nullopt when it still runs after the limit.
  std::optional<std::uint32_t> wait(std::chrono::milliseconds limit = 30s) {
    if (!process_ || ended_) return code_;
    auto r = process_->wait_for(limit);
    if (r && *r) {
      ended_ = true;
      code_ = **r;
    }
    return code_;
  }
  bool running() { return process_ && !ended_ && !wait(0ms); }
  std::string err() const { return test::read_all(dir_ / "err.txt"); }
  std::string log() const { return test::read_all(dir_ / "data" / "launcher.log"); }

private:
  fs::path dir_;
  std::optional<Process> process_;
  bool ended_ = false;
  std::optional<std::uint32_t> code_;
};

struct Shot {
  RgbaImage img;
  Color at(int x, int y) const {
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
    return Color{p[0], p[1], p[2], p[3]};
  }
};

// With TLTEST_KEEP_SHOTS set, a copy of an image goes to that folder to be looked at.
void keep_shot(const Shot& s, const std::string& name) {
  const char* keep = std::getenv("TLTEST_KEEP_SHOTS");
  if (!keep) return;
  auto png = encode_png_rgba(s.img.width, s.img.height, s.img.pixels);
  if (!png) return;
  std::error_code ec;
  fs::create_directories(keep, ec);
  std::ofstream(fs::path(keep) / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// Reads a screenshot; with TLTEST_KEEP_SHOTS set, a copy is kept in that
// folder to be looked at.
std::optional<Shot> read_shot(const fs::path& p, const std::string& name) {
  if (const char* keep = std::getenv("TLTEST_KEEP_SHOTS"); keep && fs::exists(p)) {
    std::error_code ec;
    fs::create_directories(keep, ec);
    fs::copy_file(p, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
  }
  std::string bytes = test::read_all(p);
  auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!img || img->width != 1060 || img->height != 700) return std::nullopt;
  return Shot{std::move(*img)};
}

std::string hex(Color c) { return color_to_hex(c); }

template <class F>
bool eventually(F f, std::chrono::milliseconds limit = 15s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (f()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return f();
}

// The scroll bar's colours for a theme when not hovered (t 0) and hovered (t 1).
Color track_color(const Theme& t, float h) { return mix_rgba(t.line, mix_rgb(t.accent_live, 0.25f, t.line), h); }
Color thumb_color(const Theme& t, float h) {
  return mix_rgba(mix_rgb(t.accent_live, 0.85f, t.line), scale_rgb(t.accent_live, 1.15f), h);
}

// Where on row y the theme's live accent fills, as [first, last] x; none when nowhere.
std::optional<std::pair<int, int>> accent_span(const Shot& s, int y, Color accent, int x0 = 200, int x1 = 1040) {
  std::optional<std::pair<int, int>> span;
  for (int x = x0; x < x1; ++x) {
    if (s.at(x, y) != accent) continue;
    if (!span) span = std::pair(x, x);
    span->second = x;
  }
  return span;
}

class LauncherWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test::have_display()) GTEST_SKIP() << "no X server";
  }
  test::TempDir dir;
};

// Every start page word, screenshot after the scroll hook asked for 400.
TEST_F(LauncherWindow, EveryStartPageShowsItsFrame) {
  const Theme noite = build_theme(kDefaultThemeColor, 0);
  struct Case {
    const char* word;
    bool tabs;
    std::optional<float> thumb_top;  // none: the page fits, no scroll bar; kSomewhere: a bar
  };
  constexpr float kSomewhere = -1;
  // Scrolled to min(400, height − 613): options 1047 (thumb 310.9, free
  // 220.1); the news and the credits are as long as their texts; the others
  // fit until their pages grow.
  const Case cases[] = {
      {"", false, std::nullopt},         {"novidades", true, kSomewhere},    {"lancadas", true, kSomewhere},
      {"em-breve", true, kSomewhere},    {"embreve", true, kSomewhere},      {"clipes", false, std::nullopt},
      {"opcoes", false, 361.9f},         {"sobre", true, std::nullopt},      {"creditos", true, kSomewhere},
      {"comunidade", true, std::nullopt}, {"explorar", true, std::nullopt}, {"minhas-cores", true, std::nullopt},
      {"publicar", true, std::nullopt},  {"criar", true, std::nullopt},      {"horas", false, std::nullopt},
      {"efeitos", true, std::nullopt},   {"Horas", false, std::nullopt},
  };
  // Each run's folder and shot are named by its number: "horas" and "Horas"
  // would be one folder and one file on Windows.
  const auto folder = [&](std::size_t i) { return dir / fmt::format("run-{}", i); };
  std::vector<std::unique_ptr<Running>> runs;
  for (const Case& c : cases) {
    const fs::path d = folder(runs.size());
    fs::create_directories(d);
    runs.push_back(std::make_unique<Running>(TAMBERLUNE_EXE, d,
                                             Env{{"TAMBERLUNE_VIEW", c.word},
                                                 {"TAMBERLUNE_SHOT", (d / "shot.png").string()},
                                                 // settled: after the scroll hook (1 s and four frames in)
                                                 {"TAMBERLUNE_SHOT_SETTLED", "1"},
                                                 {"TAMBERLUNE_SCROLL", "400"},
                                                 // the splash waits for the start-up, which these many runs slow
                                                 {"TAMBERLUNE_NO_SPLASH", "1"}}));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.word[0] ? c.word : "(unset)");
    ASSERT_EQ(runs[i]->wait(120s), 0u) << runs[i]->err();
    auto shot = read_shot(folder(i) / "shot.png", fmt::format("view-{}-{}", i, c.word[0] ? c.word : "unset"));
    ASSERT_TRUE(shot);
    EXPECT_EQ(hex(shot->at(100, 400)), hex(noite.bg_deep));  // the rail
    // The community pages draw their content and scroll by it; their own
    // window tests check what they show.
    const std::string_view w = c.word;
    const bool community = w == "comunidade" || w == "explorar" || w == "minhas-cores" || w == "publicar" || w == "criar";
    const bool play = std::string(c.word).empty() || std::string(c.word) == "Horas";
    if (play) {
      // No page header: the hero panel's outline and the window fix card instead.
      EXPECT_EQ(hex(shot->at(222, 200)), hex(noite.line));
      EXPECT_EQ(hex(shot->at(700, 668)), hex(noite.panel_dark));
      continue;
    }
    EXPECT_EQ(hex(shot->at(210, 400)), hex(noite.bg));  // left of the page content
    // The title, bright text, in the header.
    int bright = 0;
    for (int y = 105; y < 150; ++y)
      for (int x = 222; x < 300; ++x) {
        Color p = shot->at(x, y);
        bright += p.r > 180 && p.g > 180 && p.b > 180;
      }
    EXPECT_GT(bright, 20) << "no title";
    EXPECT_EQ(accent_span(*shot, 120, noite.accent_live).has_value(), c.tabs);
    if (community) continue;
    if (c.thumb_top == kSomewhere) {
      int thumb = 0;
      for (int y = 159; y < 690; ++y) thumb += shot->at(1054, y) == thumb_color(noite, 0);
      EXPECT_GE(thumb, 40) << "no scroll bar";
    } else if (c.thumb_top) {
      EXPECT_EQ(hex(shot->at(1054, int(*c.thumb_top) - 3)), hex(track_color(noite, 0)));
      EXPECT_EQ(hex(shot->at(1054, int(*c.thumb_top) + 3)), hex(thumb_color(noite, 0)));
    } else {
      EXPECT_EQ(hex(shot->at(1054, 400)), hex(noite.bg));
    }
  }
}

TEST_F(LauncherWindow, ThemePresetsColourTheWindow) {
  struct Case {
    const char* conf;
    std::uint32_t accent;
    const char *bg, *bg_deep;
  };
  const Case cases[] = {
      {"", 0xA78BFA, "#151225", "#100e1c"},
      {"skin=Rubi\ncolor=#FF6B8B\n", 0xFF6B8B, "#1c101c", "#150c16"},
      {"skin=Personalizada\ncolor=#336699\n", 0x336699, "#0b101d", "#090c16"},
  };
  std::vector<std::unique_ptr<Running>> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    fs::path d = dir / std::to_string(i);
    fs::create_directories(d);
    std::ofstream(d / "launcher.conf") << cases[i].conf;
    runs.push_back(std::make_unique<Running>(TAMBERLUNE_EXE, d,
                                             Env{{"TAMBERLUNE_VIEW", "opcoes"},
                                                 {"TAMBERLUNE_SHOT", (d / "shot.png").string()},
                                                 {"TAMBERLUNE_NO_SPLASH", "1"},
                                                 {"TAMBERLUNE_SHOT_SETTLED", "1"}}));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.bg);
    ASSERT_EQ(runs[i]->wait(120s), 0u) << runs[i]->err();
    auto shot = read_shot(dir / std::to_string(i) / "shot.png", "theme-" + std::to_string(i));
    ASSERT_TRUE(shot);
    Theme t = build_theme(rgb(c.accent), 0);
    EXPECT_EQ(hex(shot->at(600, 150)), c.bg);  // the page header (cards fill the page below)
    EXPECT_EQ(hex(shot->at(100, 400)), c.bg_deep);
    EXPECT_EQ(hex(shot->at(1054, 300)), hex(thumb_color(t, 0)));  // not scrolled: the thumb at the top
    EXPECT_EQ(hex(shot->at(1054, 600)), hex(track_color(t, 0)));
  }
}

// Real pointer input on an X server of the test's own: the tabs, the wheel,
// the track, the thumb and its hover, read back from the X server.
class PointerInput : public LauncherWindow {
public:
  test::WindowId window() const { return window_; }
  // A drag with the left button, each step taken by a frame before the next:
  // the window reads the pointer once a frame, so on a slow machine steps
  // sent together would meet in one frame and the drag would never be seen.
  void drag(int x0, int y0, int x1, int y1) {
    auto moves = [&] { return frames_.record().value_or(test::SettledRecord{}).moves; };
    auto move_to = [&](int x, int y) {
      const std::uint64_t before = moves();
      test::pointer_move(window_, x, y);
      EXPECT_TRUE(frames_.wait_moved(before + 1)) << frames_.describe();
    };
    move_to(x0, y0);
    const std::uint64_t taken = frames_.record().value_or(test::SettledRecord{}).input();
    test::pointer_down(window_);
    EXPECT_TRUE(frames_.wait_taken(taken + 1)) << frames_.describe();
    move_to((x0 + x1) / 2, (y0 + y1) / 2);
    move_to(x1, y1);
    test::pointer_up(window_);
  }

protected:
  // The launcher on `view`, its window shown, its first frames drawn and the
  // splash gone (it covers the rail with the background): ready tells, by
  // default the rail and the page header in their own colours.
  bool start(const std::string& view, Env extra = {}, std::function<bool(const Shot&)> ready = {}) {
    if (!display_.available()) return false;
    extra.emplace_back("TAMBERLUNE_VIEW", view);
    extra.push_back(frames_.env());
    run_ = std::make_unique<Running>(TAMBERLUNE_EXE, dir.path(), extra);
    window_ = test::wait_for_process_window(run_->pid());
    EXPECT_TRUE(window_) << "no window";
    if (!ready) ready = [&](const Shot& s) { return s.at(100, 400) == noite.bg_deep && s.at(600, 150) == noite.bg; };
    // Input goes to a window that has settled, with its target drawn.
    return window_ && until(ready) && settled();
  }
  // Waits for a settled frame that has taken `input` more input events
  // (a click is two: its press and its release) than the last such wait.
  bool settled(std::uint64_t input = 0) {
    const bool ok = frames_.wait_settled(input_seen_ + input);
    EXPECT_TRUE(ok) << frames_.describe();
    if (auto r = frames_.record()) input_seen_ = r->input();
    return ok;
  }
  // The licence view is up: its panel's border.
  bool licence_shown(const Shot& s) const { return s.at(269, 300) == noite.accent_live; }
  // Captures the window until check holds or the time is up.
  bool until(const std::function<bool(const Shot&)>& check, std::chrono::milliseconds limit = 10s) {
    return eventually([&] {
      auto img = test::capture_window(window_);
      if (!img || img->width != 1060 || img->height != 700) return false;
      last_ = Shot{std::move(*img)};
      return check(*last_);
    }, limit);
  }
  // After input that must change nothing: once the window has taken the
  // input and settled again, the check still holds.
  bool still(const std::function<bool(const Shot&)>& check, std::uint64_t input) {
    return settled(input) && until(check, 2s);
  }
  void TearDown() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    if (last_) keep_shot(*last_, "pointer-" + name);
  }

  test::PrivateDisplay display_;
  test::SettledFrames frames_{dir / "settled"};
  std::uint64_t input_seen_ = 0;
  std::unique_ptr<Running> run_;
  test::WindowId window_ = 0;
  std::optional<Shot> last_;
  const Theme noite = build_theme(kDefaultThemeColor, 0);
};

TEST_F(PointerInput, TabsSwitchPages) {
  if (!start("novidades")) GTEST_SKIP() << "needs an X server of its own";
  std::optional<std::pair<int, int>> first;
  ASSERT_TRUE(until([&](const Shot& s) { return (first = accent_span(s, 120, noite.accent_live)).has_value(); }));
  test::pointer_click(window_, first->second + 14, 127);
  std::optional<std::pair<int, int>> now;
  EXPECT_TRUE(until([&](const Shot& s) {
    now = accent_span(s, 120, noite.accent_live);
    return now && now->first > first->second;
  })) << "the second tab is not selected: first " << first->first << ".." << first->second << ", now "
      << (now ? std::to_string(now->first) + ".." + std::to_string(now->second) : "none");
}

TEST_F(PointerInput, TabsTakeNoClickUnderAnOverlay) {
  // The licence view covers the tabs and takes the page's input: a click
  // where "EM BREVE" lies changes nothing, and once the view is closed with
  // its FECHAR the first tab is still the one selected.
  if (!start("novidades", {{"TAMBERLUNE_LICENSE", "1"}}, [&](const Shot& s) { return licence_shown(s); }))
    GTEST_SKIP() << "needs an X server of its own";
  test::pointer_click(window_, 548, 127);
  EXPECT_TRUE(still([&](const Shot& s) { return licence_shown(s); }, 2));
  test::pointer_click(window_, 940, 572);
  std::optional<std::pair<int, int>> span;
  EXPECT_TRUE(until([&](const Shot& s) {
    span = accent_span(s, 120, noite.accent_live);
    return !licence_shown(s) && span && span->first < 450;
  })) << "selected tab: " << (span ? std::to_string(span->first) + ".." + std::to_string(span->second) : "none");
}

// The hours page's PRÓXIMA asks the server for the next page at once; its
// answer replaces the list, and ANTERIOR appears.
TEST_F(PointerInput, HoursPageTurnsToTheNextPage) {
  const char* page1 = R"({"ok":true,"page":1,"total":41,"more":true,"entries":[
      {"rank":1,"name":"Primeira","minutes":90061,"match_minutes":600},
      {"rank":2,"name":"Segundo","minutes":3000,"match_minutes":61}]})";
  dir.write("data/horas.json", std::string(R"({"me":{"ok":true,"name":"Eu","minutes":125,"rank":7,"of":41},"top":)") +
                                   page1 + "}");
  test::LocalServer server;
  server.on_get("/api/horas", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("page") == "2")
      res.set_content(R"({"ok":true,"page":2,"total":41,"more":true,"entries":[{"rank":21,"name":"Vinte","minutes":60}]})",
                      "application/json");
    else
      res.set_content(page1, "application/json");
  });
  std::ofstream(dir / "launcher.conf") << "status_url=" << server.url("/status.json") << "\n";
  if (!start("horas")) GTEST_SKIP() << "needs an X server of its own";
  // Page 1: two rows, the own row (y 405 to 439) with its bar, PRÓXIMA at y 451.
  ASSERT_TRUE(until([&](const Shot& s) { return s.at(223, 422) == noite.accent_live; }));
  test::pointer_click(window_, 1000, 467);
  EXPECT_TRUE(eventually([&] {
    for (const auto& r : server.requests())
      if (r.target == "/api/horas?page=2&per=20") return true;
    return false;
  }));
  // Page 2: one row, the own row at 367, the buttons at 413 with ANTERIOR at the left.
  EXPECT_TRUE(until([&](const Shot& s) { return s.at(223, 384) == noite.accent_live && s.at(222, 429) == noite.line; }));
}

// The options page: height 1047, max scroll 434, thumb 310.9, free 220.1.
struct ScrollCase {
  const char* name;
  std::function<void(PointerInput&)> input;
  std::uint64_t events;  // input events the window takes from it (wheel notches, presses, releases)
  Env env;
  float thumb_top;
  float hover;  // the bar's hover after the input
};
const ScrollCase kScrollCases[] = {
    {"WheelDown", [](PointerInput& t) { test::pointer_wheel(t.window(), 600, 400, -3); }, 3, {},
     159 + 150 / 434.0f * 220.11f, 0},
    {"WheelUnderAnOverlay", [](PointerInput& t) { test::pointer_wheel(t.window(), 600, 400, -3); }, 3,
     {{"TAMBERLUNE_LICENSE", "1"}}, 159, 0},
    {"TrackClickBelowTheThumb", [](PointerInput& t) { test::pointer_click(t.window(), 1052, 680); }, 2, {}, 159 + 220.11f, 1},
    {"ThumbDragged110Down", [](PointerInput& t) { t.drag(1052, 300, 1052, 410); }, 2, {}, 269, 1},
    {"HoverWidensTheBar", [](PointerInput& t) { test::pointer_move(t.window(), 1052, 600); }, 0, {}, 159, 1},
};

class PointerScroll : public PointerInput, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PointerScroll, MovesTheThumb) {
  const ScrollCase& c = GetParam();
  const bool overlay = !c.env.empty();
  auto ready = [&](const Shot& s) { return overlay ? licence_shown(s) : s.at(100, 400) == noite.bg_deep; };
  if (!start("opcoes", c.env, ready)) GTEST_SKIP() << "needs an X server of its own";
  c.input(*this);
  const int top = int(c.thumb_top);
  if (overlay) {
    // Under the dim the colours differ; the thumb still spans 159 to 470.
    EXPECT_TRUE(still([&](const Shot& s) {
      return s.at(1054, 163) == s.at(1054, 465) && s.at(1054, 163) != s.at(1054, 480);
    }, c.events)) << hex(last_->at(1054, 163)) << " " << hex(last_->at(1054, 465)) << " " << hex(last_->at(1054, 480));
    return;
  }
  auto where = [&](const Shot& s) {
    return s.at(1054, top + 4) == thumb_color(noite, c.hover) &&
           (top <= 165 || s.at(1054, top - 4) == track_color(noite, c.hover)) &&
           // Hovered, the bar reaches from 1047; resting, from 1051.
           s.at(1049, top + 4) == (c.hover > 0 ? thumb_color(noite, 1) : noite.bg);
  };
  EXPECT_TRUE(c.thumb_top == 159 && c.hover == 0 ? still(where, c.events) : until(where))
      << "at " << top << ": " << hex(last_->at(1054, top + 4)) << " " << hex(last_->at(1054, top - 4)) << " "
      << hex(last_->at(1049, top + 4));
}

INSTANTIATE_TEST_SUITE_P(Input, PointerScroll, ::testing::ValuesIn(kScrollCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The driver: the launcher's window with a NORMAL play started at once,
// through a stand-in Steam, in a game folder of the test's own.
class ClosingDuringAPlay : public LauncherWindow {
protected:
  void SetUp() override {
    LauncherWindow::SetUp();
    if (IsSkipped()) return;
    game = dir / "game";
    dir.write("game/BrawlhallaAir.swf", test::game_cws("11.00.36258", "original"));
    fs::create_directories(dir / "steam");
    steam = dir / "steam" / (test::on_windows() ? "steam.exe" : "steam.sh");
    game_name = "TlCloseGame" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000) + ".exe";
    game_exe = dir / "steam" / game_name;
    fs::copy_file(TAMBERLUNE_TEST_HELPER, steam);
    fs::copy_file(TAMBERLUNE_TEST_HELPER, game_exe);
    std::ofstream(game_exe.string() + ".actions")
        << "touch " << (dir / "game-started").string() << "\nwaitfile " << (dir / "quit").string() << " 60000\n";
    // The updates fail at once (a closed port), so the play does not wait for them.
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
    std::ofstream(dir / "launcher.conf") << "close_mode=2\nmanifest_url=" << closed << "/manifest.json\nstatus_url="
                                         << closed << "/status.json\n";
  }
  void TearDown() override { std::ofstream((dir / "quit").string()); }

  Env env(const char* divisor) {
    return {frames.env(),
            {"TLTEST_GAME_DIR", game.string()},
            {"TLTEST_STEAM_EXE", steam.string()},
            {"TLTEST_CLOCK_DIVISOR", divisor},
            {"TAMBERLUNE_GAME_EXE", game_name},
            {"TAMBERLUNE_NO_SPLASH", "1"}};
  }
  void steam_actions(const std::string& text) { std::ofstream(steam.string() + ".actions") << text; }
  // The window's record names the play's stage while the play is under way.
  bool play_stage(const std::string& stage) {
    return eventually([&] {
      auto r = frames.record();
      return r && r->waiting.find("play (" + stage + ")") != std::string::npos;
    }, 60s);
  }

  test::SettledFrames frames{dir / "settled"};
  fs::path game, steam, game_exe;
  std::string game_name;
};

TEST_F(ClosingDuringAPlay, TheWindowHidesAndTheProcessEndsAfterTheGame) {
  steam_actions("spawn " + game_exe.string() + "\n");
  Running run(TAMBERLUNE_WINDOW_DRIVER, dir.path(), env("1"));
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "game-started"); }, 60s)) << run.log();
  // The road polls for the game every second; the close is asked for once it has seen it.
  ASSERT_TRUE(play_stage("game running")) << frames.describe() << "\n" << run.log();

  test::request_window_close(w);
  EXPECT_TRUE(test::wait_window_visible(w, false)) << "the window did not hide";
  EXPECT_FALSE(run.wait(1s).has_value()) << "the launcher ended while the game runs";

  std::ofstream((dir / "quit").string());  // the game ends
  EXPECT_EQ(run.wait(30s), 0u) << run.err() << run.log();
}

TEST_F(ClosingDuringAPlay, AFailedPlayBringsTheHiddenWindowBack) {
  steam_actions("print steam opened nothing\n");  // the game never appears: 180 s, 20 times faster
  Running run(TAMBERLUNE_WINDOW_DRIVER, dir.path(), env("20"));
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(eventually([&] { return fs::exists(steam.string() + ".calls"); }, 60s)) << run.log();
  ASSERT_TRUE(play_stage("waiting for the game")) << frames.describe() << "\n" << run.log();

  test::request_window_close(w);
  ASSERT_TRUE(test::wait_window_visible(w, false)) << "the window did not hide";
  EXPECT_TRUE(test::wait_window_visible(w, true, 30000)) << "the failure stayed hidden";
  EXPECT_TRUE(run.running());

  test::request_window_close(w);  // nothing under way now: it closes
  EXPECT_EQ(run.wait(20s), 0u) << run.err();
}

// The launcher as it ships, against a local maker's server: the start-up
// job runs in the program itself.
TEST_F(LauncherWindow, StartUpRunsAgainstTheServer) {
  test::LocalServer server;
  const std::string body = test::manifest_json(Manifest{});
  server.reply("/updates/launcher/stable/manifest.json", 200, body);
  server.reply("/updates/launcher/stable/manifest.json.sig", 200, test::manifest_sig_text(body), "text/plain");
  server.reply("/status.json", 200, R"({"online": 12})");

  // A game file left patched by an earlier run: start-up gives it back.
  const std::string original = test::game_cws("11.00.40000", "original");
  const std::string patched = test::game_cws("11.00.40000", "patched");
  dir.write("game/BrawlhallaAir.swf", original);
  dir.write("game/steam_api64.dll", "dll");
  {
    test::EnvGuard env;  // the backup goes where the launcher will look for it
    env.set("TAMBERLUNE_DATA", (dir / "data").string());
    ASSERT_TRUE(write_patched_game_file(dir / "game", original, patched, "snap"));
  }
  // Names that are not valid text beside the packs and in the game folder:
  // one such file there once ended every start.
  fs::create_directories(dir / "data" / "packs");
  test::make_entry_not_text(dir / "data" / "packs", "odd-", ".tlp", "not a pack");
  test::make_entry_not_text(dir / "game", "save-", ".dat", "x");
  std::ofstream(dir / "launcher.conf") << "game_dir=" << (dir / "game").string() << "\n"
                                       << "status_url=" << server.url("/status.json") << "\n"
                                       << "manifest_url=" << server.url("/updates/launcher/stable/manifest.json")
                                       << "\n";
  Running run(TAMBERLUNE_TESTKEY_EXE, dir.path(), {{"TAMBERLUNE_GAME_EXE", "tl-no-such-game.exe"}});
  ASSERT_TRUE(eventually([&] {
    return server.count("/status.json") >= 1 && server.count("/updates/launcher/stable/manifest.json.sig") >= 1 &&
           run.log().find("packs: ") != std::string::npos;
  })) << run.log();
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  test::request_window_close(w);
  EXPECT_EQ(run.wait(20s), 0u) << run.err();

  const std::string log = run.log();
  SCOPED_TRACE(log);
  // Phase 0 loads the packs, phase 2 gives the leftover patch back, then the
  // updates read the signed manifest.
  auto packs = log.find("packs: 0 carregado(s), 1 recusado(s)");
  EXPECT_NE(log.find("odd-" + std::string(test::kReplacement) + ".tlp: não é um pacote de patch do Tamberlune"),
            std::string::npos);
  auto restored = log.find("restaurado " + (dir / "game").string() + ": " + sha256_hex(original));
  EXPECT_NE(packs, std::string::npos);
  EXPECT_NE(restored, std::string::npos);
  EXPECT_LT(packs, restored);
  EXPECT_EQ(test::read_all(dir / "game" / "BrawlhallaAir.swf"), original);
  EXPECT_EQ(log.find("manifesto " + server.url("/updates/launcher/stable/manifest.json") + ":"), std::string::npos)
      << "the manifest was refused";
  std::vector<std::string> paths;
  for (const auto& r : server.requests()) paths.push_back(r.path);
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/updates/launcher/stable/manifest.json"), paths.end());
}

// Closing the window while an engine build runs: on_exit sends "cancel" and
// the process ends once the build has stopped.
TEST_F(LauncherWindow, ClosingStopsARunningEngineBuild) {
  test::FakeBuilder f;
  const fs::path marker = f.t / "cancel-asked";
  f.script("status",
           {R"(print {"type":"status","supported":true,"up_to_date":false,"next":"full","tools_bytes":100,"cache_bytes":23})"});
  f.script("build", {test::progress_line(35), "waitfile " + marker.string() + " 60000", "exit 7"});
  f.script("cancel", {"touch " + marker.string()});
  f.t.write("steam/Brawlhalla/steam_api64.dll", "dll");
  std::ofstream(dir / "launcher.conf") << "client=engine\ngame_dir=" << f.game.string()
                                       << "\nmanifest_url=http://127.0.0.1:" << test::closed_port()
                                       << "/manifest.json\nstatus_url=http://127.0.0.1:" << test::closed_port()
                                       << "/status.json\n";
  Running run(TAMBERLUNE_EXE, dir.path(),
              {{"TAMBERLUNE_DATA", f.data.string()}, {"TAMBERLUNE_BUILDER", f.builder.string()}});
  ASSERT_TRUE(eventually([&] {
    for (const auto& c : f.calls())
      if (c.at(0) == "build") return true;
    return false;
  }, 30s)) << test::read_all(f.data / "launcher.log");
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  auto asked = std::chrono::steady_clock::now();
  test::request_window_close(w);
  EXPECT_EQ(run.wait(20s), 0u) << run.err();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  bool cancelled = false;
  for (const auto& c : f.calls()) cancelled = cancelled || c.at(0) == "cancel";
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(fs::exists(marker));
}

// JOGAR pressed with the pointer in the launcher linked with the test key:
// the NORMAL road through a stand-in Steam found in HOME, against a game
// folder of its own and a signed pack that patches its file.
//
// The cases that press and read the screen back run on an X server of their
// own: on a shared one another suite's launcher, centred like this one,
// could lie over it, take the click and show in the capture.
class PlayButtonPress : public LauncherWindow {
protected:
  virtual bool own_display() const { return true; }
  void SetUp() override {
    LauncherWindow::SetUp();
    if (IsSkipped()) return;
    if (own_display()) {
      display_.emplace();
      if (!display_->available()) GTEST_SKIP() << "needs an X server of its own";
    }
    game = dir / "game";
    swf = test::game_cws("11.00.36258", "original");
    dir.write("game/BrawlhallaAir.swf", swf);
    dir.write("game/steam_api64.dll", "dll");  // a Steam folder
    fs::path steam_dir = dir / "home" / ".steam" / "steam";
    fs::create_directories(steam_dir);
    steam = steam_dir / "steam.sh";
    game_name = "TlPlayGame" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000) +
                ".exe";
    game_exe = steam_dir / game_name;
    fs::copy_file(TAMBERLUNE_TEST_HELPER, steam);
    fs::copy_file(TAMBERLUNE_TEST_HELPER, game_exe);
    std::ofstream(game_exe.string() + ".actions")
        << "touch " << (dir / "game-started").string() << "\nwaitfile " << (dir / "quit").string() << " 60000\n";
    std::ofstream(steam.string() + ".actions") << "spawn " << game_exe.string() << "\n";

    // A signed pack with a snap dash patch for this very file: bytes of the
    // uncompressed file changed, same length.
    std::string fws = *swf_decompress(swf);
    std::string wanted = fws;
    for (size_t i = 40; i < wanted.size(); i += 97) wanted[i] = char(wanted[i] ^ 0x5A);
    std::string payload = test::deflate_raw(test::delta_stream(test::diff_blocks(fws, wanted)));
    Entry e{"steam", "11.00.36258", sha256_hex(swf), "snap", sha256_hex(wanted), 0, payload.size()};
    dir.write("data/packs/teste.tlp", test::make_pack(test::pack_header_json(PackHeader{"teste", {e}}), payload));
    conf("snap=true\nperf=false\n");
  }
  void TearDown() override { std::ofstream((dir / "quit").string()); }

  void conf(const std::string& extra) {
    std::ofstream(dir / "launcher.conf") << "close_mode=2\ngame_dir=" << game.string() << "\n" << extra;
  }
  Env env(Env extra = {}) {
    extra.emplace_back("TAMBERLUNE_GAME_EXE", game_name);
    extra.emplace_back("TAMBERLUNE_NO_SPLASH", "1");
    extra.push_back(frames.env());
    return extra;
  }
  // The start-up job has found the chosen folder once the update job has
  // logged its manifest outcome (it runs after the detection phases); a
  // press before that would meet the "no game" guard.
  static bool manifest_logged(const Running& run) {
    std::istringstream lines(run.log());
    for (std::string line; std::getline(lines, line);) {
      auto blank = line.find(' ');
      if (blank != std::string::npos && line.compare(blank + 1, 10, "manifesto ") == 0) return true;
    }
    return false;
  }

  std::optional<Shot> shot(test::WindowId w, const std::string& name) {
    auto img = test::capture_window(w);
    if (!img || img->width != 1060 || img->height != 700) return std::nullopt;
    Shot s{std::move(*img)};
    keep_shot(s, name);
    return s;
  }
  // A screenshot once the window has settled with its frame drawn (the rail)
  // and, when given, showing what `also` waits for.
  std::optional<Shot> painted_shot(test::WindowId w, const std::string& name,
                                   const std::function<bool(const Shot&)>& also = {}) {
    EXPECT_TRUE(frames.wait_settled()) << frames.describe();
    return shot_when(w, name, [&](const Shot& s) { return s.at(100, 400) == noite.bg_deep && (!also || also(s)); });
  }
  // The first capture that passes check, or the last one after the time-out.
  std::optional<Shot> shot_when(test::WindowId w, const std::string& name, const std::function<bool(const Shot&)>& check,
                                std::chrono::milliseconds limit = 60s) {
    std::optional<Shot> s;
    const bool ok = eventually([&] {
      s = shot(w, name);
      return s && check(*s);
    }, limit);
    EXPECT_TRUE(ok) << name << " never showed; " << frames.describe();
    return s;
  }
  // Step marks under the play button in the live accent.
  int lit_marks(const Shot& s) const {
    int n = 0;
    for (int i = 0; i < 4; ++i) n += s.at(765 + 18 * i, 670) == noite.accent_live;
    return n;
  }
  // Presses JOGAR, then moves the pointer off it, so later frames show no
  // hover. The move waits until a frame has taken the press and the release:
  // a frame reads where the pointer is when it runs, so on a busy machine a
  // move sent at once would put the click beside the button.
  void press_play(test::WindowId w) {
    const auto before = frames.record();
    const std::uint64_t taken = (before ? before->input() : 0) + 2;
    test::pointer_click(w, 898, 627);
    EXPECT_TRUE(frames.wait_taken(taken)) << "the click on JOGAR was never taken; " << frames.describe();
    test::pointer_move(w, 600, 60);
  }
  // Bright text pixels in a rectangle (the status line, a label).
  static int bright(const Shot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Color p = s.at(x, y);
        n += p.r > 200 && p.g > 200 && p.b > 200;
      }
    return n;
  }

  std::optional<test::PrivateDisplay> display_;
  test::SettledFrames frames{dir / "settled"};
  fs::path game, steam, game_exe;
  std::string swf, game_name;
  const Theme noite = build_theme(kDefaultThemeColor, 0);
};

TEST_F(PlayButtonPress, NormalPlayRunsTheGameAndLeavesTheFolderAsItWas) {
  Running run(TAMBERLUNE_TESTKEY_EXE, dir.path(), env());
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(eventually([&] { return manifest_logged(run); }, 60s)) << run.log();
  auto idle = painted_shot(w, "play-idle");
  ASSERT_TRUE(idle);
  EXPECT_FALSE(fs::exists(dir / "game-started")) << "the game started before JOGAR";
  EXPECT_EQ(hex(idle->at(800, 645)), hex(noite.accent_live)) << "JOGAR at rest";
  EXPECT_EQ(hex(idle->at(700, 668)), hex(noite.panel_dark)) << "the window fix card";
  EXPECT_EQ(hex(idle->at(760, 670)), hex(noite.bg)) << "no step marks before a play";

  press_play(w);
  // Under way: the first step lit, the game's not yet.
  auto progress = shot_when(w, "play-progress", [&](const Shot& s) {
    return s.at(765, 670) == noite.accent_live && s.at(765 + 18 * 3, 670) != noite.accent_live;
  });
  ASSERT_TRUE(progress);
  ASSERT_TRUE(eventually([&] { return fs::exists(dir / "game-started"); }, 30s)) << run.err() << run.log();
  EXPECT_NE(test::read_all(game / "BrawlhallaAir.swf"), swf) << "the patched file is in place while the game runs";
  // The road polls for the game every second. Its wait already lights the
  // four steps over a bar that stops short of the button's right end; once
  // the game is found the bar gives way to the whole button in the accent.
  // The game is told to quit only then: sooner, it could end unseen.
  auto running = shot_when(w, "play-running", [&](const Shot& s) {
    return lit_marks(s) == 4 && s.at(1024, 627) == noite.accent_live;
  });
  ASSERT_TRUE(running);
  // The bar's empty part is the panel; the button is the accent again while the game runs.
  EXPECT_NE(progress->at(1000, 610), running->at(1000, 610));
  EXPECT_EQ(hex(running->at(800, 645)), hex(noite.accent_live));
  // Four lit step marks and the status line "Jogando · ao fechar, o original volta".
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hex(running->at(765 + 18 * i, 670)), hex(noite.accent_live)) << i;
  EXPECT_GT(bright(*running, 758, 678, 1038, 696), 40);

  std::ofstream((dir / "quit").string());  // the game ends
  auto after = shot_when(w, "play-after", [&](const Shot& s) { return lit_marks(s) == 0; });
  ASSERT_TRUE(after);
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  after = shot(w, "play-after");
  ASSERT_TRUE(after);
  EXPECT_EQ(hex(after->at(765, 670)), hex(noite.bg)) << "the marks stayed after the game";
  EXPECT_EQ(hex(after->at(800, 645)), hex(noite.accent_live)) << "JOGAR again";
  EXPECT_EQ(bright(*after, 758, 678, 1038, 696), 0) << "no status line";
  EXPECT_TRUE(run.running());
  EXPECT_EQ(test::read_all(game / "BrawlhallaAir.swf"), swf);
  EXPECT_EQ(std::distance(fs::directory_iterator(game), fs::directory_iterator()), 2);
  // The road's stages: the patch over a backup, the original given back.
  const std::string log = run.log();
  auto patched = log.find("patch snap em " + game.string() + ": " + sha256_hex(swf));
  auto restored = log.find("restaurado " + game.string() + ": " + sha256_hex(swf));
  EXPECT_NE(patched, std::string::npos) << log;
  EXPECT_NE(restored, std::string::npos) << log;
  EXPECT_LT(patched, restored);
}

// A start that fails: no Steam program anywhere, and no game program in the
// folder. The dialog names what the road tried to open and why, in
// Portuguese, and the folder is given its original file back.
TEST_F(PlayButtonPress, AFailedStartShowsItsReasonInTheDialog) {
  fs::remove(steam);
  Running run(TAMBERLUNE_TESTKEY_EXE, dir.path(), env());
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(eventually([&] { return manifest_logged(run); }, 60s)) << run.log();
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  press_play(w);
  ASSERT_TRUE(frames.until_record([](const test::SettledRecord& r) { return !r.dialog.empty(); }))
      << frames.describe() << "\n" << run.log();
  const auto record = frames.record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->dialog, "Não deu pra abrir o jogo");
  const std::string reason = record->dialog_text;
  EXPECT_EQ(reason.rfind("Não consegui abrir: Brawlhalla.exe (", 0), 0u) << reason;
  if (!test::on_windows()) {
    EXPECT_EQ(reason, "Não consegui abrir: Brawlhalla.exe (arquivo ou pasta não encontrado)");
  }
  EXPECT_TRUE(eventually([&] { return test::read_all(game / "BrawlhallaAir.swf") == swf; }));
}

// The ENGINE road in its dry run: an engine folder made for this game file,
// JOGAR, the launcher's own sleeper in place of the engine.
TEST_F(PlayButtonPress, EngineDryRunThroughTheWindow) {
  dir.write("eng/bin/hl.exe", "hl");
  dir.write("eng/bin/game-dx11.hl", "code");
  dir.write("eng/swf.sha256", sha256_hex(swf) + "\n");
  conf("client=engine\nengine_dir=" + (dir / "eng").string() + "\n");
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
  Running run(TAMBERLUNE_TESTKEY_EXE, dir.path(),
              env({{"TAMBERLUNE_ENGINE_DRYRUN", "1"}, {"GAME_SECS", "4"},
                   {"TAMBERLUNE_OPENH264_URL", closed + "/openh264.dll.bz2"}}));
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(eventually([&] { return run.log().find("engine: usando a pasta") != std::string::npos; }, 60s))
      << run.log();
  // The log line comes before the window has the engine's facts; the road is
  // ready, and JOGAR takes it, once the window fix card has gone.
  auto idle = painted_shot(w, "engine-idle", [&](const Shot& s) { return s.at(700, 668) == noite.bg; });
  ASSERT_TRUE(idle);
  EXPECT_EQ(hex(idle->at(700, 668)), hex(noite.bg)) << "no window fix card on the ready ENGINE road";

  press_play(w);
  const fs::path dry = dir / "data" / "engine" / "logs" / "launch-dryrun.txt";
  ASSERT_TRUE(eventually([&] { return fs::exists(dry); }, 30s)) << run.log();
  // Three lit, and the place of a fourth empty once the marks have faded in.
  auto running = shot_when(w, "engine-running", [&](const Shot& s) {
    return lit_marks(s) == 3 && s.at(765 + 18 * 3, 670) == noite.bg;
  });
  ASSERT_TRUE(running);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hex(running->at(765 + 18 * i, 670)), hex(noite.accent_live)) << i;
  EXPECT_EQ(hex(running->at(765 + 18 * 3, 670)), hex(noite.bg)) << "three steps on this road";

  ASSERT_TRUE(eventually([&] { return run.log().find("engine fechou: Some(0)") != std::string::npos; }, 30s))
      << run.log();
  auto after = shot_when(w, "engine-after", [&](const Shot& s) { return lit_marks(s) == 0; });
  ASSERT_TRUE(after);
  EXPECT_EQ(hex(after->at(765, 670)), hex(noite.bg)) << "the marks stayed after the engine";
  EXPECT_NE(test::read_all(dry).find("arg=" + (dir / "eng" / "bin" / "game-dx11.hl").string()), std::string::npos);
  EXPECT_EQ(test::read_all(game / "BrawlhallaAir.swf"), swf);
  EXPECT_TRUE(run.running());
}

// The game window fix: the card's button asks first; the confirmation backs
// the preferences folder up and deletes its one window file.
TEST_F(PlayButtonPress, WindowFixAsksThenBacksUpAndDeletesTheWindowFile) {
  const fs::path prefs = dir / "home" / "config" / "BrawlhallaAir" / "Local Store";
  dir.write("home/config/BrawlhallaAir/Local Store/gameWindow.sol", "w");
  dir.write("home/config/BrawlhallaAir/Local Store/controls.sol", "c");
  Running run(TAMBERLUNE_TESTKEY_EXE, dir.path(), env({{"APPDATA", (dir / "home" / "config").string()}}));
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(eventually([&] { return manifest_logged(run); }, 60s)) << run.log();
  ASSERT_TRUE(painted_shot(w, "window-fix-card"));

  test::pointer_click(w, 690, 633);  // CORRIGIR JANELA
  std::optional<Shot> asked;
  ASSERT_TRUE(eventually([&] {
    asked = shot(w, "window-fix-dialog");
    return asked && asked->at(357, 350) == noite.accent_live;
  }, 10s)) << "no dialog";
  // The page below is dimmed: black of alpha 150 over it.
  Color page = asked->at(600, 60);
  EXPECT_LT(page.r + page.g + page.b, noite.bg.r + noite.bg.g + noite.bg.b);
  // The panel's bottom border, read from two captures that agree (a capture
  // taken while the window swaps can be torn).
  auto bottom_of = [&](const Shot& s) {
    int y = 350;
    while (y < 699 && s.at(357, y + 1) == noite.accent_live) ++y;
    return y;
  };
  int bottom = bottom_of(*asked);
  ASSERT_TRUE(eventually([&] {
    std::this_thread::sleep_for(200ms);
    auto again = shot(w, "window-fix-dialog");
    if (!again) return false;
    const int b = bottom_of(*again);
    return std::exchange(bottom, b) == b;
  }, 10s));
  EXPECT_TRUE(fs::exists(prefs / "gameWindow.sol")) << "nothing changes before the answer";

  test::pointer_click(w, 860, bottom - 54 + 16);  // CORRIGIR AGORA
  ASSERT_TRUE(eventually([&] { return !fs::exists(prefs / "gameWindow.sol"); }, 10s)) << run.log();
  EXPECT_TRUE(fs::exists(prefs / "controls.sol"));
  std::vector<fs::path> backups;
  for (const auto& e : fs::directory_iterator(prefs.parent_path()))
    if (e.path().filename().string().rfind("Local Store.bak-", 0) == 0) backups.push_back(e.path());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(test::read_all(backups[0] / "gameWindow.sol"), "w");
  std::optional<Shot> gone;
  EXPECT_TRUE(eventually([&] {
    gone = shot(w, "window-fix-done");
    return gone && gone->at(357, 350) != noite.accent_live;
  }, 5s)) << "the dialog stayed";
}

// Overlays of the play page, each from its start switch or fixture:
// screenshots after start-up, with their known pixels: the window's own
// image, so these run side by side on the shared display (under the window
// lock all the same: four more launchers at once slow the timed cases).
class PlayPageOverlays : public PlayButtonPress {
protected:
  bool own_display() const override { return false; }
};

TEST_F(PlayPageOverlays, ShowOverThePlayPage) {
  // A file changed behind the launcher's back: the backup state of an
  // earlier patch, then a third content in place.
  fs::create_directories(dir / "changed");
  const std::string other = test::game_cws("11.00.36258", "someone else's");
  {
    test::EnvGuard g;
    g.set("TAMBERLUNE_DATA", (dir / "changed" / "data").string());
    dir.write("changed/game/BrawlhallaAir.swf", swf);
    ASSERT_TRUE(write_patched_game_file(dir / "changed" / "game", swf, test::game_cws("11.00.36258", "patched"),
                                        "snap"));
  }
  dir.write("changed/game/BrawlhallaAir.swf", other);
  // The server's requests end at once on a closed local port, in every case:
  // a name lookup answered late would keep the window from settling.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
  const std::string no_server = "manifest_url=" + closed + "/m.json\nstatus_url=" + closed + "/s.json\n";
  std::ofstream(dir / "changed" / "launcher.conf") << "game_dir=" << (dir / "changed" / "game").string() << "\n"
                                                   << no_server;
  for (const char* name : {"update", "notice"}) {
    fs::create_directories(dir / name);
    std::ofstream(dir / name / "launcher.conf") << no_server;
  }
  // No Steam at all: an automatic play fails and says so.
  fs::create_directories(dir / "failed");
  std::ofstream(dir / "failed" / "launcher.conf") << "snap=false\nperf=false\ngame_dir=" << game.string()
                                                  << "\nmanifest_url=" << closed << "/m.json\nstatus_url=" << closed
                                                  << "/s.json\n";

  // Each shot is of the first settled frame: after the start-up, and for the
  // failed play after its road has ended.
  struct Case {
    const char* name;
    Env env;
    int x, y;  // a point of the panel's or the card's border
    Color border;
    bool dimmed;
  };
  const Case cases[] = {
      {"update", {{"TAMBERLUNE_DEMO_UPD", "1"}}, 655, 130, kGold, false},
      {"notice", {{"TAMBERLUNE_REPORT_NOTICE", "1"}}, 347, 350, noite.accent_live, true},
      {"changed", {}, 357, 350, kGold, true},  // gold while the question waits
      {"failed", {{"TAMBERLUNE_AUTOPLAY", "1"}}, 357, 350, noite.accent_live, true},
  };
  std::vector<std::unique_ptr<Running>> runs;
  for (const Case& c : cases) {
    fs::path d = dir / c.name;
    fs::create_directories(d);
    Env e = env(c.env);
    e.emplace_back("TAMBERLUNE_SHOT", (dir / (std::string(c.name) + ".png")).string());
    e.emplace_back("TAMBERLUNE_SHOT_SETTLED", "1");
    e.emplace_back("HOME", (d / "home").string());  // no stand-in Steam here
    runs.push_back(std::make_unique<Running>(TAMBERLUNE_EXE, d, e));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(runs[i]->wait(120s), 0u) << runs[i]->err();
    auto s = read_shot(dir / (std::string(c.name) + ".png"), std::string("overlay-") + c.name);
    ASSERT_TRUE(s);
    EXPECT_EQ(hex(s->at(c.x, c.y)), hex(c.border)) << runs[i]->log();
    const Color rail = s->at(100, 650);
    if (c.dimmed) { EXPECT_LT(int(rail.r) + rail.g + rail.b, int(noite.bg_deep.r) + noite.bg_deep.g + noite.bg_deep.b); }
    else EXPECT_EQ(hex(rail), hex(noite.bg_deep));
  }
}

// --- screenshots of the news, about, credits and hours pages ---------------

class PageShots : public LauncherWindow {
protected:
  // The launcher on `view`, its screenshot of the first settled frame; the run's folder is dir.
  std::optional<Shot> shot(const std::string& view, Env extra = {}) {
    Env env{{"TAMBERLUNE_VIEW", view},
            {"TAMBERLUNE_SHOT", (dir / "shot.png").string()},
            {"TAMBERLUNE_SHOT_SETTLED", "1"},
            {"TAMBERLUNE_NO_SPLASH", "1"}};
    env.insert(env.end(), extra.begin(), extra.end());
    Running run(TAMBERLUNE_EXE, dir.path(), env);
    if (run.wait(120s) != 0u) {
      ADD_FAILURE() << run.err();
      return std::nullopt;
    }
    return read_shot(dir / "shot.png", "page-" + view);
  }
  // Pixels of exactly that colour in [x0, x1) × [y0, y1).
  static int count(const Shot& s, Color c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += s.at(x, y) == c;
    return n;
  }
  const Theme theme = build_theme(kDefaultThemeColor, 0);
};

TEST_F(PageShots, NewsCardsOfReleasedAndUpcoming) {
  // The released news: the first card is tagged NOVO, so it is outlined and
  // its pill filled in gold; the column divider in the line colour.
  auto released = shot("novidades");
  ASSERT_TRUE(released);
  EXPECT_EQ(hex(released->at(222, 300)), hex(kGold));
  EXPECT_EQ(hex(released->at(300, 400)), hex(theme.panel_dark));
  EXPECT_EQ(hex(released->at(370, 300)), hex(theme.line));
  EXPECT_GT(count(*released, kGold, 239, 230, 320, 290), 30) << "no NOVO pill";
  EXPECT_GT(count(*released, theme.accent_live, 239, 185, 320, 215), 20) << "no version";

  // Upcoming: EM BREVE cards in the accent.
  auto upcoming = shot("em-breve");
  ASSERT_TRUE(upcoming);
  EXPECT_EQ(hex(upcoming->at(222, 200)), hex(theme.accent_live));
  EXPECT_EQ(hex(upcoming->at(226, 176)), hex(theme.panel_dark));
  EXPECT_EQ(hex(upcoming->at(370, 220)), hex(theme.line));
  EXPECT_EQ(count(*upcoming, kGold, 222, 171, 1038, 690), 0);
}

TEST_F(PageShots, AboutCardsAndCredits) {
  auto about = shot("sobre");
  ASSERT_TRUE(about);
  // Three cards a row from y 171 to 286.1, the second row from 296.2.
  EXPECT_EQ(hex(about->at(226, 175)), hex(theme.panel_dark));
  EXPECT_EQ(hex(about->at(222, 200)), hex(theme.line));
  EXPECT_EQ(hex(about->at(492, 200)), hex(theme.bg));
  EXPECT_EQ(hex(about->at(500, 200)), hex(theme.panel_dark));
  EXPECT_EQ(hex(about->at(600, 291)), hex(theme.bg));
  EXPECT_EQ(hex(about->at(226, 300)), hex(theme.panel_dark));
  EXPECT_GT(count(*about, theme.accent_live, 237, 185, 300, 210), 20) << "no card title";
  EXPECT_GT(count(*about, theme.muted, 222, 431, 900, 448), 20) << "no disclaimer";

  auto credits = shot("creditos");
  ASSERT_TRUE(credits);
  // The thanks card: a 2-point accent outline and the red heart.
  EXPECT_EQ(hex(credits->at(222, 250)), hex(theme.accent_live));
  EXPECT_EQ(hex(credits->at(223, 250)), hex(theme.accent_live));
  EXPECT_EQ(hex(credits->at(257, 210)), hex(kDanger));
}

TEST_F(PageShots, HoursFromTheCache) {
  // horas.json as another program might have left it (spaces, keys in any
  // order): the player ranked 7th, two rows of page 1.
  dir.write("data/horas.json", R"({"top": {"ok": true, "page": 1, "total": 41, "more": true, "entries": [
      {"rank": 1, "name": "Primeira", "minutes": 90061, "match_minutes": 600},
      {"rank": 2, "name": "Segundo", "minutes": 3000, "match_minutes": 61}]},
    "me": {"ok": true, "name": "Você mesmo", "minutes": 125, "match_minutes": 61, "rank": 7, "of": 41}})");
  // The refresh: no account token (not linked), the ranking refused (kept).
  test::LocalServer server;
  server.reply("/api/horas", 401, R"({"ok":false})");
  std::ofstream(dir / "launcher.conf") << "status_url=" << server.url("/status.json") << "\n";
  auto s = shot("horas");
  ASSERT_TRUE(s);
  EXPECT_EQ(server.count("/api/horas"), 1u);
  EXPECT_EQ(server.count("/api/horas/eu"), 0u);

  // Summary card, the two rows, the separator and the own row below them
  // (y 405 to 439), with the accent bar at its left.
  EXPECT_EQ(hex(s->at(225, 175)), hex(theme.panel_dark));
  EXPECT_GT(count(*s, kTextColor, 240, 200, 420, 240), 50) << "no minutes";
  EXPECT_GT(count(*s, theme.accent_live, 818, 200, 880, 240), 20) << "no rank";
  EXPECT_EQ(hex(s->at(222, 326)), hex(theme.line));
  EXPECT_EQ(hex(s->at(600, 326)), hex(theme.panel_dark));
  EXPECT_GT(count(*s, kGold, 238, 316, 262, 336), 5) << "no gold #1";
  EXPECT_EQ(hex(s->at(223, 422)), hex(theme.accent_live));
  const Color own = s->at(600, 422);
  const Color want = mix_rgba(theme.bg, theme.accent_live, 0.16f);
  EXPECT_NEAR(own.r, want.r, 2);
  EXPECT_NEAR(own.g, want.g, 2);
  EXPECT_NEAR(own.b, want.b, 2);
  EXPECT_EQ(hex(s->at(600, 395)), hex(theme.bg));  // between the list and the own row, beside the dots

  // A clean run rewrote the cache compact, with its keys sorted.
  EXPECT_EQ(test::read_all(dir / "data" / "horas.json"),
            R"({"me":{"match_minutes":61,"minutes":125,"name":"Você mesmo","of":41,"ok":true,"rank":7},)"
            R"("top":{"entries":[{"match_minutes":600,"minutes":90061,"name":"Primeira","rank":1},)"
            R"({"match_minutes":61,"minutes":3000,"name":"Segundo","rank":2}],"more":true,"ok":true,"page":1,"total":41}})");
}

// The problem-report form opened by its hook, filled and sent with real
// keys and clicks to a local HTTPS maker's server, on an X server of the
// test's own (clicks on a shared one could land on another test's window).
class ReportFormWindow : public LauncherWindow {
protected:
  void SetUp() override {
    LauncherWindow::SetUp();
    if (IsSkipped()) return;
    if (!display_.available()) GTEST_SKIP() << "needs an X server of its own";
    https.reply("/status.json", 200, R"({"online": 3})");
    https.on_post("/api/report", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true,"id":4321,"message":"recebido"})", "application/json");
    });
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
    std::ofstream(dir / "launcher.conf") << "manifest_url=" << closed << "/manifest.json\nstatus_url="
                                         << https.url("/status.json") << "\n";
  }

  std::optional<Shot> shot(test::WindowId w, const std::string& name) {
    auto img = test::capture_window(w);
    if (!img || img->width != 1060 || img->height != 700) return std::nullopt;
    Shot s{std::move(*img)};
    keep_shot(s, name);
    return s;
  }

  test::PrivateDisplay display_;
  test::LocalServer https{test::LocalServer::Kind::Https};
  test::SettledFrames frames{dir / "settled"};
};

TEST_F(ReportFormWindow, TypedReportIsSentScrubbedAndTheFormCloses) {
  const Theme noite = build_theme(kDefaultThemeColor, 0);
  Running run(TAMBERLUNE_WINDOW_DRIVER, dir.path(),
              {{"TAMBERLUNE_REPORT", "1"},
               {"TAMBERLUNE_NO_SPLASH", "1"},
               frames.env(),
               {"TLTEST_CA_FILE", test::LocalServer::ca_file()},
               {"USER", "fulano"}});
  test::WindowId w = test::wait_for_process_window(run.pid());
  ASSERT_TRUE(w);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  // The form is up once its panel's edge shows.
  std::optional<Shot> s;
  ASSERT_TRUE(eventually([&] { return (s = shot(w, "report-open")) && s->at(241, 350) == noite.accent_live; }, 20s))
      << run.err();
  EXPECT_EQ(hex(s->at(700, 136)), hex(noite.panel_dark));                   // the panel
  EXPECT_EQ(hex(s->at(300, 185)), hex(noite.panel));                        // the description box
  EXPECT_EQ(hex(s->at(700, 560)), hex(noite.on_accent));                    // the preview box
  EXPECT_EQ(hex(s->at(990, 612)), hex(noite.line)) << "ENVIAR is off while the box is empty";
  const Color dimmed = s->at(600, 15);  // the page under the veil: black at alpha 160 over bg
  EXPECT_NEAR(dimmed.r, noite.bg.r * 95 / 255, 2);
  EXPECT_NEAR(dimmed.b, noite.bg.b * 95 / 255, 2);

  // Into the box once the form has settled, then the words (once the click
  // has been taken), with personal data in them.
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 630, 190);
  ASSERT_TRUE(frames.wait_settled(2)) << frames.describe();
  const std::string typed =
      "O jogo fecha quando abro a Comunidade. Meu e-mail: fulano@exemplo.com.br, log em /home/fulano/bh.txt";
  test::keyboard_type(w, typed);
  // ENVIAR only once every character has been taken: a busy window may still
  // have the last ones queued when the text already looks long enough.
  ASSERT_TRUE(frames.wait_settled(2 + typed.size())) << frames.describe();
  ASSERT_TRUE(eventually([&] { return (s = shot(w, "report-typed")) && s->at(990, 612) == noite.accent_live; }, 20s))
      << "ENVIAR never lit up";
  EXPECT_EQ(hex(s->at(241, 160)), hex(noite.accent_live)) << "the box's edge while it has the focus";

  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 985, 624);  // ENVIAR
  ASSERT_TRUE(eventually([&] { return https.count("/api/report") == 1; }, 30s)) << run.err() << run.log();
  const auto requests = https.requests();
  auto sent = std::find_if(requests.begin(), requests.end(),
                           [](const test::RecordedRequest& r) { return r.path == "/api/report"; });
  ASSERT_NE(sent, requests.end());
  EXPECT_EQ(sent->scheme, "https");
  auto body = nlohmann::json::parse(sent->body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << sent->body;
  EXPECT_EQ(body["description"],
            "O jogo fecha quando abro a Comunidade. Meu e-mail: [email], log em ~/bh.txt");
  EXPECT_EQ(sent->body.find("fulano"), std::string::npos) << sent->body;

  // The sent view, then FECHAR takes the form away.
  ASSERT_TRUE(eventually([&] { return (s = shot(w, "report-sent")) && s->at(351, 350) == noite.accent_live; }, 20s));
  EXPECT_NE(hex(s->at(241, 350)), hex(noite.accent_live)) << "the form's panel stayed under the sent view";
  EXPECT_TRUE(eventually([&] { return run.log().find("relatório #4321 enviado pelo REPORTAR PROBLEMA") != std::string::npos; }));
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 870, 435);
  ASSERT_TRUE(eventually([&] { return (s = shot(w, "report-closed")) && s->at(351, 350) != noite.accent_live; }, 20s));
  EXPECT_EQ(hex(s->at(600, 15)), hex(noite.bg)) << "the veil stayed after FECHAR";
  EXPECT_TRUE(run.running());
}

// A FIFO that no writer opens, or a link to the endless zero device, in place
// of each file the window reads at start-up or on its pages (another tool or
// a broken disk made them): every page still settles and draws, and the
// launcher stays small in memory.
TEST_F(LauncherWindow, HostileFilesInPlaceOfItsOwnNeitherBlockNorFillMemory) {
  struct Kind {
    const char* name;
    bool (*make)(const fs::path&);
  };
  const Kind kinds[] = {{"FIFO", test::make_fifo}, {"zero device", test::link_to_zero_device}};
  // The start page reads launcher.conf and horas.json; the others their own files.
  struct View {
    const char* word;
    const char* effects_tab;  // the effects page's tab: 1 is its editor
  };
  const View views[] = {{"", "0"}, {"horas", "0"}, {"minhas-cores", "0"}, {"efeitos", "1"}, {"clipes", "0"}};
  const char* files[] = {"launcher.conf",
                         "data/horas.json",
                         "data/engine/storage/comunidade/estado.json",
                         "data/engine/storage/comunidade/cores/minha-1.json",
                         "data/engine/storage/comunidade/token.txt",
                         "data/engine/storage/bh-mod-settings.json",
                         "data/engine/storage/clips.json",
                         "data/engine/storage/clips-index.json",
                         "data/engine/storage/tamberlune.cfg"};
  // A real start of these pages stays far below this; the unbounded reads grew by gigabytes.
  constexpr std::uint64_t kPeakLimit = 1024u << 20;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::vector<std::unique_ptr<Running>> runs;
    std::vector<std::unique_ptr<test::SettledFrames>> frames;
    for (std::size_t v = 0; v < std::size(views); ++v) {
      const fs::path d = dir / kind.name / std::to_string(v);
      // An engine, so that the clips page reads the engine's queue.
      for (const char* f : {"data/engine/bin/hl.exe", "data/engine/bin/game-dx11.hl"}) {
        fs::create_directories((d / f).parent_path());
        std::ofstream(d / f) << "x";
      }
      for (const char* f : files) {
        fs::create_directories((d / f).parent_path());
        if (!kind.make(d / f)) GTEST_SKIP() << "this system makes no FIFO or zero-device link";
      }
      frames.push_back(std::make_unique<test::SettledFrames>(d / "settled"));
      runs.push_back(std::make_unique<Running>(
          TAMBERLUNE_EXE, d,
          Env{{"TAMBERLUNE_VIEW", views[v].word}, {"TAMBERLUNE_EFX_MODE", views[v].effects_tab},
              {"TAMBERLUNE_NO_SPLASH", "1"}, frames.back()->env()}));
    }
    for (std::size_t v = 0; v < std::size(views); ++v) {
      SCOPED_TRACE(views[v].word[0] ? views[v].word : "(start page)");
      ASSERT_TRUE(frames[v]->wait_settled(0, 120s)) << frames[v]->describe() << "\n" << runs[v]->err();
      auto img = frames[v]->image();
      ASSERT_TRUE(img && img->width == 1060 && img->height == 700);
      const Shot shot{std::move(*img)};
      keep_shot(shot, fmt::format("hostile-{}-{}", kind.name[0] == 'F' ? "fifo" : "zero", v));
      EXPECT_EQ(hex(shot.at(100, 400)), hex(build_theme(kDefaultThemeColor, 0).bg_deep)) << "no rail drawn";
      auto peak = test::peak_memory_bytes(runs[v]->pid());
      ASSERT_TRUE(peak);
      EXPECT_LT(*peak, kPeakLimit);
      EXPECT_TRUE(runs[v]->running()) << runs[v]->err();
    }
  }
}

// The clips page over a library of its own: an engine folder (so a storage
// folder with its index, thumbnails, queue and settings), and the fixture
// clips under names with quote characters.
class ClipsWindow : public PointerInput {
protected:
  fs::path videos() const { return dir / "videos"; }
  fs::path storage() const { return dir / "data" / "engine" / "storage"; }
  static constexpr Color kThumbColour = rgb(0x3FA0E0);

  void SetUp() override {
    PointerInput::SetUp();
    if (IsSkipped()) return;
    const fs::path bin = dir / "data" / "engine" / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "hl.exe") << "x";
    std::ofstream(bin / "game-dx11.hl") << "x";
    fs::create_directories(videos());
    fs::create_directories(storage() / "clip-thumbs");
    const fs::path fixtures = fs::path(TAMBERLUNE_SOURCE_DIR) / "tests" / "player" / "fixtures";
    const std::pair<const char*, const char*> clips[] = {
        {"baseline-mp3.mp4", "duelo\u2019s «best».mp4"}, {"high-aac.mp4", "it's high.mp4"}, {"late-sound.mp4", "tarde.mp4"}};
    for (auto [from, to] : clips) fs::copy_file(fixtures / from, videos() / text_path(to).value());
    // A thumbnail in one colour for the newest clip.
    write_thumbnail(text_path("duelo\u2019s «best».png").value(), kThumbColour);
    std::ofstream(storage() / "clips-index.json", std::ios::binary) << R"j({"clips":[
      {"file":"duelo’s «best».mp4","made":4102444800000,"seconds":2.5,"map":"Kings Pass","mode":"1v1",
       "players":[{"name":"Lua","legends":["Ada","Orion"]},{"name":"Kai","legends":["Bödvar"]}],
       "replay":"C:\\Users\\a\\replays\\duelo.replay","start":1000,"end":60000,"audio":{"source":"pc","mic":true}},
      {"file":"it's high.mp4","made":4102444700000,"seconds":2,"map":"Grumpy Temple","replay":"r.replay","start":0,"end":3000},
      {"file":"tarde.mp4","made":4102444600000,"seconds":2}]})j";
  }
  void write_thumbnail(const fs::path& name, Color colour) const {
    std::vector<std::uint8_t> px(160 * 90 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      px[i] = colour.r;
      px[i + 1] = colour.g;
      px[i + 2] = colour.b;
      px[i + 3] = 255;
    }
    auto png = encode_png_rgba(160, 90, px);
    ASSERT_TRUE(png);
    std::ofstream(storage() / "clip-thumbs" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  Env library_env(Env extra = {}) const {
    extra.emplace_back("TAMBERLUNE_CLIPS_DIR", videos().string());
    extra.emplace_back("TAMBERLUNE_NO_SPLASH", "1");
    return extra;
  }
  std::optional<Shot> shot_of(const std::string& name, Env extra) {
    fs::path out = dir / (name + ".png");
    extra.emplace_back("TAMBERLUNE_VIEW", "clipes");
    extra.emplace_back("TAMBERLUNE_SHOT", out.string());
    extra.emplace_back("TAMBERLUNE_SHOT_SETTLED", "1");
    Running run(TAMBERLUNE_EXE, dir.path(), library_env(extra));
    EXPECT_EQ(run.wait(120s), 0u) << run.err();
    return read_shot(out, "clips-" + name);
  }
};

TEST_F(ClipsWindow, CardsShowTheLibraryWithThumbnails) {
  auto shot = shot_of("page", {});
  ASSERT_TRUE(shot);
  // First card from y 401 (settings panel 216 high + 14): the thumbnail's colour, then the placeholder below.
  EXPECT_EQ(hex(shot->at(317, 440)), hex(kThumbColour));
  EXPECT_EQ(hex(shot->at(600, 450)), hex(noite.panel_dark));
  EXPECT_EQ(hex(shot->at(250, 560)), hex(noite.bg_deep));  // the second card's empty thumbnail box
  EXPECT_EQ(hex(shot->at(318, 602)), hex(noite.muted));    // and its triangle
}

TEST_F(ClipsWindow, TheCutEditorOpensOnTheNewestClip) {
  auto shot = shot_of("editor", {{"TAMBERLUNE_CLIPS_OPEN", "1"}});
  ASSERT_TRUE(shot);
  // 2.5 s: start round(0.5) = 1, end round(1.75) = 2 of a 2.5 s track 500 wide from 237.
  auto span = accent_span(*shot, 401 + 173, noite.accent_live, 237, 740);
  ASSERT_TRUE(span);
  EXPECT_NEAR(span->first, 237 + 200 - 5, 2);
  EXPECT_NEAR(span->second, 237 + 400 + 5, 2);
  EXPECT_EQ(hex(shot->at(600, 401 + 240)), hex(noite.panel_dark));  // the card is 244 high
}

TEST_F(ClipsWindow, TheNewestClipPlaysInTheOverlay) {
  auto shot = shot_of("player", {{"TAMBERLUNE_CLIPS_PLAY", "1"}});
  ASSERT_TRUE(shot);
  // The overlay's backdrop, and a picture of the colour-bar fixture in the video area.
  EXPECT_EQ(hex(shot->at(600, 180)), hex(noite.panel_dark));
  if (test::on_windows()) {
    // The shipped launcher under Wine has no codec it may trust (the pinned
    // download is refused): the error stands in the picture's place, in light text.
    int light = 0;
    for (int y = 396; y < 456; ++y)
      for (int x = 260; x < 1000; ++x) light += std::min({shot->at(x, y).r, shot->at(x, y).g, shot->at(x, y).b}) > 180;
    EXPECT_GT(light, 200) << "no error text";
    return;
  }
  int coloured = 0;
  for (int y = 220; y < 630; y += 7)
    for (int x = 260; x < 1000; x += 7) {
      Color c = shot->at(x, y);
      coloured += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 80;
    }
  EXPECT_GT(coloured, 1000) << "no picture";
}

TEST_F(ClipsWindow, CreateVideoQueuesTheJobBesideTheEnginesAndTheToggleSaves) {
  if (!start("clipes", library_env({{"TAMBERLUNE_CLIPS_OPEN", "1"}})))
    GTEST_SKIP() << "needs an X server of its own";
  // The editor is drawn: the chosen range fills the track.
  ASSERT_TRUE(until([&](const Shot& s) { return accent_span(s, 401 + 173, noite.accent_live, 237, 740).has_value(); }));
  // The engine is writing its queue (the file is cut) when CRIAR VÍDEO is
  // pressed, and finishes its write just after.
  const fs::path queue = storage() / "clips.json";
  std::ofstream(queue, std::ios::binary) << R"({"version":1,"clips":[{"name":"motor.replay")";
  test::pointer_click(window_, 966, 401 + 209 + 16);  // CRIAR VÍDEO
  std::this_thread::sleep_for(20ms);
  std::ofstream(queue, std::ios::binary) << R"({"version":1,"clips":[{"name":"motor.replay","wall":[[0,1]]}]})";
  nlohmann::json q;
  EXPECT_TRUE(eventually([&] {
    q = nlohmann::json::parse(test::read_all(queue), nullptr, false);
    return q.is_object() && q["clips"].is_array() && q["clips"].size() == 2;
  })) << test::read_all(queue);
  ASSERT_EQ(q["clips"].size(), 2u);
  EXPECT_EQ(q["clips"][0]["wall"], nlohmann::json::parse("[[0,1]]"));
  const nlohmann::json& job = q["clips"][1];
  EXPECT_EQ(job["out"], "duelo’s «best» (discord 0.01-0.02)");
  EXPECT_EQ(job["name"], "duelo.replay");
  EXPECT_EQ(job["start"], 2000.0);
  EXPECT_EQ(job["end"], 3000.0);
  EXPECT_EQ(job["targetMB"], 10);
  EXPECT_EQ(job["from"], "duelo’s «best».mp4");
  // The queue panel (two rows, 86 high) pushes the cards down, the editor closed.
  EXPECT_TRUE(until([&](const Shot& s) { return s.at(317, 401 + 86 + 14 + 40) == kThumbColour; }));

  // LIGADO off: the settings file says so at once.
  test::pointer_click(window_, 312, 265);
  EXPECT_TRUE(eventually([&] {
    return test::read_all(storage() / "tamberlune.cfg").find("TAMBERLUNE_CLIPS=0\r\n") != std::string::npos;
  })) << test::read_all(storage() / "tamberlune.cfg");
}


TEST_F(ClipsWindow, ClosingThePlayerGoesBackToTheListWhereItWas) {
  // Three cards: bottom 821, height 774, scrolled to the end (161).
  if (!start("clipes", library_env())) GTEST_SKIP() << "needs an X server of its own";
  // At the end of the smooth scroll the thumbnail box's outline is on row 256 (card top 401 − 161 + 16).
  auto scrolled = [&](const Shot& s) { return s.at(317, 257) == kThumbColour && s.at(317, 256) != kThumbColour; };
  test::pointer_wheel(window_, 600, 500, -6);
  ASSERT_TRUE(until(scrolled));
  test::pointer_click(window_, 450, 240 + 88 + 16);  // ASSISTIR on the first card, the pointer left there
  ASSERT_TRUE(until([&](const Shot& s) { return hex(s.at(240, 400)) == "#000000"; })) << "no player";
  test::pointer_click(window_, 986, 193);  // FECHAR
  EXPECT_TRUE(until([&](const Shot& s) { return hex(s.at(240, 400)) != "#000000" && scrolled(s); }));
}

TEST_F(ClipsWindow, ALongLibraryScrolledToItsEndDrawsItsLastCard) {
  // 200 clips older than the fixture's, each thumbnail in a colour of its own.
  constexpr std::size_t kOlder = 200;
  auto colour = [](std::size_t j) { return rgb(std::uint32_t(j) << 16 | std::uint32_t(255 - j) << 8 | 0x80); };
  nlohmann::json index = nlohmann::json::parse(test::read_all(storage() / "clips-index.json"));
  for (std::size_t j = 0; j < kOlder; ++j) {
    const std::string name = fmt::format("antigo {:03}", j);
    std::ofstream(videos() / (name + ".mp4"), std::ios::binary) << "v";
    write_thumbnail(name + ".png", colour(j));
    index["clips"].push_back({{"file", name + ".mp4"}, {"made", 4102444500000.0 - 1000.0 * double(j)}, {"seconds", 2}});
  }
  std::ofstream(storage() / "clips-index.json", std::ios::binary) << index.dump();
  if (!start("clipes", library_env())) GTEST_SKIP() << "needs an X server of its own";
  ASSERT_TRUE(until([&](const Shot& s) { return s.at(317, 440) == kThumbColour; })) << "no list";
  // 203 cards: the page is 28774 high, the thumb 40 long at the track's top;
  // dragged to the track's bottom the page is at its end, the last card's top
  // at 520 (its gap and 40 above the window's bottom), the one above at 380.
  drag(1052, 179, 1052, 699);
  EXPECT_TRUE(until([&](const Shot& s) { return s.at(317, 580) == colour(kOlder - 1) && s.at(317, 440) == colour(kOlder - 2); }))
      << (last_ ? "last card " + hex(last_->at(317, 580)) + ", the one above " + hex(last_->at(317, 440)) : "no shot");
}

}  // namespace
}  // namespace tl

// The widget kit in a real window: real pointer and key events sent with
// xdotool to a private X server (no window of a parallel test can lie over
// ours there), and a sheet of every widget in two theme presets, written to
// gfx-widgets-*.png for a person to look at and checked at known pixels.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/theme.h"
#include "gfx/widgets.h"
#include "gl_window.h"
#include "support/env_guard.h"
#include "platform/process.h"

namespace tl {
namespace {

using test::expect_near;
using test::GlWindow;
using test::Shot;

namespace wg = widget_geometry;

// Xvfb on a display number of its own, ended with the suite; it does not
// reset when its last client leaves (the probe before the window would
// otherwise leave the window a server in the middle of a reset). Numbers are
// tried from a random place in a high range: the low ones may be held by
// servers this machine's other users run, even where no lock file shows.
class PrivateX {
public:
  static std::unique_ptr<PrivateX> start() {
    if (GlWindow::on_windows()) return nullptr;
    std::uint32_t seed = std::random_device{}();
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::string display = ":" + std::to_string(1000 + (seed + std::uint32_t(attempt) * 7919u) % 20000);
      ProcessSpec cmd{.program = "Xvfb",
                       .args = {display, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}};
      cmd.out = StreamTarget::pipe();
      cmd.err = StreamTarget::null();
      cmd.kill_on_close = true;
      auto proc = start_process(cmd);
      if (!proc) return nullptr;  // no Xvfb here
      // The server writes its number once it listens, and ends at once when
      // the display is taken.
      std::string number;
      char c = 0;
      while (true) {
        auto n = proc->stdout_pipe().read(&c, 1);
        if (!n || *n == 0 || c == '\n') break;
        number += c;
      }
      if (":" + number == display) return std::unique_ptr<PrivateX>(new PrivateX(std::move(*proc), display));
      proc->kill();
      (void)proc->wait();
    }
    return nullptr;
  }
  // Asked to end first, so it removes its lock file and socket: a server
  // killed outright leaves them to the next one, and two servers starting at
  // once may then both take over the same display number.
  ~PrivateX() {
    ProcessSpec term{.program = "kill", .args = {"-TERM", std::to_string(server_.pid())}};
    term.err = StreamTarget::null();
    (void)run_and_capture(term);
    auto ended = server_.wait_for(std::chrono::seconds(5));
    if (!ended || !*ended) server_.kill();
    (void)server_.wait();
  }
  const std::string& display() const { return display_; }

private:
  PrivateX(Process p, std::string d) : server_(std::move(p)), display_(std::move(d)) {}
  Process server_;
  std::string display_;
};

class WidgetWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    x_ = PrivateX::start().release();
    if (x_) {
      display_ = new test::EnvGuard;
      display_->set("DISPLAY", x_->display());
      ProcessSpec probe{.program = "xdotool", .args = {"getmouselocation"}};
      probe.err = StreamTarget::null();
      auto r = run_and_capture(probe);
      xdotool_ = r && r->exit_code == 0;
    }
    window_ = GlWindow::open("widgets");
    if (window_) window_->set_file_prefix("gfx-widgets-");
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
    delete x_;
    x_ = nullptr;
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!window_ && x_) FAIL() << "the private X server runs but the window did not open on " << x_->display();
    if (!window_) GTEST_SKIP() << "no display";
  }
  // Tests that send real input need the private server and xdotool.
  bool real_input() const { return xdotool_; }

  // Sends one xdotool command to the private server.
  static void xdo(std::vector<std::string> args) {
    ProcessSpec cmd{.program = "xdotool", .args = std::move(args)};
    cmd.err = StreamTarget::null();
    auto r = run_and_capture(cmd);
    ASSERT_TRUE(r && r->exit_code == 0) << "xdotool failed";
  }
  // The pointer to a point of the window.
  static void point_at(ImVec2 p) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(window_->window(), &wx, &wy);
    xdo({"mousemove", "--sync", std::to_string(wx + int(p.x)), std::to_string(wy + int(p.y))});
  }

  // Frames of the body at the real time until done() holds; false when it
  // never did within the limit.
  bool pump_until(const std::function<void(const Painter&)>& body, const std::function<bool()>& done,
                  double seconds = 5) {
    const double end = glfwGetTime() + seconds;
    while (glfwGetTime() < end) {
      window_->frame(glfwGetTime(), theme_.bg, [&](Canvas& c) { body(c.painter(Layer::normal)); });
      if (done()) return true;
    }
    return false;
  }
  // A key held over a few frames: Dear ImGui reads keys as held or not in
  // each frame, so a press and release between two frames would go unseen.
  void press(const std::string& keys, const std::function<void(const Painter&)>& body) {
    xdo({"keydown", keys});
    pump_frames(body, 3);
    xdo({"keyup", keys});
    pump_frames(body, 2);
  }
  void pump_frames(const std::function<void(const Painter&)>& body, int n) {
    for (int i = 0; i < n; ++i) window_->frame(glfwGetTime(), theme_.bg, [&](Canvas& c) { body(c.painter(Layer::normal)); });
  }

  ImGuiContext& ui() { return *ImGui::GetCurrentContext(); }

  static PrivateX* x_;
  static test::EnvGuard* display_;
  static bool xdotool_;
  static GlWindow* window_;
  Theme theme_ = build_theme(kDefaultThemeColor, 0);
};

PrivateX* WidgetWindow::x_ = nullptr;
bool WidgetWindow::xdotool_ = false;
test::EnvGuard* WidgetWindow::display_ = nullptr;
GlWindow* WidgetWindow::window_ = nullptr;

TEST_F(WidgetWindow, AButtonClicksOncePerRealClick) {
  if (!real_input()) GTEST_SKIP() << "needs xdotool and Xvfb";
  const Rect r{{300, 300}, {460, 336}};
  int clicks = 0;
  bool hovered = false;
  auto body = [&](const Painter& p) {
    clicks += accent_button(ui(), p, theme_, "ok", r, "SALVAR", ButtonVariant::primary);
    hovered = ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
  };
  point_at({380, 318});
  ASSERT_TRUE(pump_until(body, [&] { return hovered; }));
  xdo({"click", "1"});
  ASSERT_TRUE(pump_until(body, [&] { return clicks > 0; }));
  pump_frames(body, 20);
  EXPECT_EQ(clicks, 1);
  xdo({"click", "1"});
  ASSERT_TRUE(pump_until(body, [&] { return clicks > 1; }));
  pump_frames(body, 20);
  EXPECT_EQ(clicks, 2);
  // A press held and released away from the button is no click.
  xdo({"mousedown", "1"});
  pump_frames(body, 5);
  point_at({700, 500});
  xdo({"mouseup", "1"});
  pump_frames(body, 10);
  EXPECT_EQ(clicks, 2);
}

TEST_F(WidgetWindow, AStepperStepsToItsBoundAndStopsThere) {
  if (!real_input()) GTEST_SKIP() << "needs xdotool and Xvfb";
  const Rect r{{300, 200}, {500, 236}};
  int value = 1, steps = 0;
  auto body = [&](const Painter& p) {
    const int s = stepper(ui(), p, theme_, "st", r, std::to_string(value), true);
    steps += s != 0;
    value = std::clamp(value + s, 0, 3);
  };
  point_at({480, 218});
  pump_frames(body, 3);
  for (int i = 1; i <= 4; ++i) {
    xdo({"click", "1"});
    ASSERT_TRUE(pump_until(body, [&] { return steps == i; }));
  }
  EXPECT_EQ(value, 3);
  point_at({320, 218});
  pump_frames(body, 3);
  xdo({"click", "1"});
  ASSERT_TRUE(pump_until(body, [&] { return steps == 5; }));
  EXPECT_EQ(value, 2);
}

TEST_F(WidgetWindow, TheSegmentedChooserPicksWithARealClick) {
  if (!real_input()) GTEST_SKIP() << "needs xdotool and Xvfb";
  const std::array<std::string_view, 3> labels{"STEAM", "EPIC", "UBISOFT"};
  std::size_t selected = 0;
  auto body = [&](const Painter& p) {
    const SegmentedChoice c = segmented_chooser(ui(), p, theme_, "store", 222, 171, labels, selected, true, false);
    if (c.clicked) selected = c.index;
  };
  pump_frames(body, 2);
  std::vector<float> widths;
  for (auto l : labels) widths.push_back(text_width(window_->canvas().type(), l, TextWeight::w800, 11.52f, 0.46f));
  const wg::SegmentLayout layout = wg::segment_layout(222, 171, widths, false);
  point_at(layout.segments[2].center());
  pump_frames(body, 3);
  xdo({"click", "1"});
  EXPECT_TRUE(pump_until(body, [&] { return selected == 2; }));
}

TEST_F(WidgetWindow, TheTextFieldKeepsItsLimitAndFilterWithRealKeys) {
  if (!real_input()) GTEST_SKIP() << "needs xdotool and Xvfb";
  std::string name, port, hex;
  TextFieldResponse a, b, c;
  auto body = [&](const Painter& p) {
    a = text_field(ui(), p, theme_, "name", {{222, 100}, {422, 132}}, 0, name, 7, false, "Nome");
    b = text_field(ui(), p, theme_, "port", {{222, 150}, {422, 182}}, 0, port, 5, false, "Porta", TextFilter::digits);
    c = text_field(ui(), p, theme_, "hex", {{222, 200}, {422, 232}}, 0, hex, 7, false, "#RRGGBB", TextFilter::upper);
  };
  pump_frames(body, 2);
  point_at({300, 116});
  pump_frames(body, 3);
  xdo({"click", "1"});
  ASSERT_TRUE(pump_until(body, [&] { return a.has_focus; }));
  xdo({"type", "--delay", "40", "abcdefgh"});
  pump_until(body, [&] { return false; }, 0.5);
  EXPECT_EQ(name, "abcdefg");

  point_at({300, 166});
  pump_frames(body, 3);
  xdo({"click", "1"});
  ASSERT_TRUE(pump_until(body, [&] { return b.has_focus; }));
  EXPECT_FALSE(a.has_focus);
  xdo({"type", "--delay", "40", "1a2-3 b456"});
  pump_until(body, [&] { return false; }, 0.5);
  EXPECT_EQ(port, "12345");

  point_at({300, 216});
  pump_frames(body, 3);
  xdo({"click", "1"});
  ASSERT_TRUE(pump_until(body, [&] { return c.has_focus; }));
  xdo({"type", "--delay", "40", "#a0b1c2"});
  pump_until(body, [&] { return false; }, 0.5);
  EXPECT_EQ(hex, "#A0B1C2");  // upper case as it is typed
}

// Select-all then typing replaces the whole text, and select-all then
// Backspace empties it, whatever the field's filter, a full field included.
TEST_F(WidgetWindow, SelectAllThenTypingReplacesTheTextInEveryField) {
  if (!real_input()) GTEST_SKIP() << "needs xdotool and Xvfb";
  struct Case {
    const char* what;
    std::string text;
    std::size_t limit;
    TextFilter filter;
    const char* typed;
    const char* want;
  };
  const std::array<Case, 4> cases{{
      {"name", "Minha cor", 32, TextFilter::any, "Azul", "Azul"},
      {"full hex field", "#5F8FDB", 7, TextFilter::upper, "00ff00", "00FF00"},
      {"hex field", "#5F8", 7, TextFilter::upper, "#a1", "#A1"},
      {"digits", "12345", 5, TextFilter::digits, "9x8", "98"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    TextFieldResponse f;
    auto body = [&](const Painter& p) {
      f = text_field(ui(), p, theme_, c.what, {{222, 300}, {422, 332}}, 0, text, c.limit, false, "", c.filter);
    };
    pump_frames(body, 2);
    point_at({300, 316});
    pump_frames(body, 3);
    xdo({"click", "1"});
    ASSERT_TRUE(pump_until(body, [&] { return f.has_focus; }));
    press("ctrl+a", body);
    xdo({"type", "--delay", "40", c.typed});
    EXPECT_TRUE(pump_until(body, [&] { return text == c.want; })) << "the field holds \"" << text << "\"";
    press("ctrl+a", body);
    press("BackSpace", body);
    EXPECT_TRUE(pump_until(body, [&] { return text.empty(); })) << "the field holds \"" << text << "\"";
    // Away from the field, so the next case's field starts without the keyboard.
    point_at({700, 600});
    pump_frames(body, 3);
    xdo({"click", "1"});
    ASSERT_TRUE(pump_until(body, [&] { return !f.has_focus; }));
  }
}

TEST_F(WidgetWindow, HoverAnimatesOnScreen) {
  if (!real_input()) GTEST_SKIP() << "needs xdotool and Xvfb";
  const Rect r{{300, 300}, {460, 336}};
  bool hovered = false;
  auto body = [&](Canvas& c) {
    accent_button(ui(), c.painter(Layer::normal), theme_, "hov", r, "", ButtonVariant::primary);
    hovered = ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
  };
  const Color rest = theme_.accent_live, full = scale_rgb(theme_.accent_live, 1.12f);
  point_at({700, 500});
  // Time stands still while the pointer arrives, then moves in known steps.
  double t = 100;
  for (int i = 0; i < 3; ++i) window_->frame(t, theme_.bg, body);
  point_at({380, 318});
  for (int i = 0; i < 200 && !hovered; ++i) window_->frame(t, theme_.bg, body);
  ASSERT_TRUE(hovered);
  expect_near(window_->frame_read(t, theme_.bg, body).at(310, 310), rest);
  expect_near(window_->frame_read(t += 0.075, theme_.bg, body).at(310, 310), mix_rgba(rest, full, 0.875f));
  expect_near(window_->frame_read(t += 0.075, theme_.bg, body).at(310, 310), full);
}

// Every widget, in its states, on one sheet.
void paint_sheet(ImGuiContext& ui, const Painter& p, const Theme& th, bool first_frame) {
  paint_text(p, {24, 12}, {}, "WIDGETS", TextWeight::disp, 22.4f, kTextColor, 0);
  float y = 52;
  // Buttons: four variants 36 high, one 28 high.
  accent_button(ui, p, th, "b0", {{24, y}, {164, y + 36}}, "JOGAR", ButtonVariant::primary);
  accent_button(ui, p, th, "b1", {{176, y}, {316, y + 36}}, "OPÇÕES", ButtonVariant::secondary);
  accent_button(ui, p, th, "b2", {{328, y}, {468, y + 36}}, "APAGAR", ButtonVariant::danger);
  accent_button(ui, p, th, "b3", {{480, y}, {650, y + 36}}, "INDISPONÍVEL", ButtonVariant::inactive);
  accent_button(ui, p, th, "b4", {{662, y + 4}, {782, y + 32}}, "PEQUENO", ButtonVariant::primary);
  pair_id_button(ui, p, th, "chip", "a", {{794, y}, {884, y + 36}}, "CHIP", false);
  pair_id_button(ui, p, th, "chip", "b", {{896, y}, {986, y + 36}}, "CHIP", true);
  y += 52;
  pill_button(ui, p, th, "pill", {24, y}, "ABRIR PASTA", true);
  pill_button(ui, p, th, "pill-off", {200, y}, "ESPERE", false);
  id_button(ui, p, "idb", {340, y}, "TROCAR", th.line, th.accent_live, false);
  id_button(ui, p, "idb-d", {470, y}, "REMOVER", th.line, th.accent_live, true);
  y += 52;
  toggle_switch(ui, p, th, "sw-on", {{24, y}, {224, y + 36}}, true, true);
  toggle_switch(ui, p, th, "sw-off", {{236, y}, {436, y + 36}}, false, true);
  toggle_switch(ui, p, th, "sw-dis", {{448, y}, {648, y + 36}}, true, false);
  y += 52;
  stepper(ui, p, th, "st-a", {{24, y}, {224, y + 36}}, "1920 × 1080", true);
  stepper(ui, p, th, "st-long", {{236, y}, {436, y + 36}}, "UMA RESOLUÇÃO LONGA DEMAIS", true);
  stepper(ui, p, th, "st-dis", {{448, y}, {648, y + 36}}, "60 FPS", false);
  y += 52;
  const std::array<std::string_view, 3> stores{"STEAM", "EPIC", "UBISOFT"};
  const std::array<std::string_view, 2> clients{"NORMAL", "ENGINE"};
  segmented_chooser(ui, p, th, "seg", 24, y, stores, 1, true, false);
  segmented_chooser(ui, p, th, "seg-dis", 300, y, stores, 0, false, false);
  segmented_chooser(ui, p, th, "seg-r", 1038, y, clients, 0, true, true);
  y += 46;
  dropdown(ui, p, th, "dd", {{24, y}, {344, y + 36}}, "RESOLUÇÃO", "1920 × 1080");
  dropdown(ui, p, th, "dd-long", {{356, y}, {676, y + 36}}, "MODO", "Uma opção com um nome comprido demais para a linha");
  dropdown(ui, p, th, "dd-narrow", {{688, y}, {848, y + 36}}, "ÁUDIO", "Ligado");
  y += 52;
  static std::string empty, named = "Minha cor", focused = "#A78BFA", digits = "23001",
                            notes = "Primeira linha da descrição\nsegunda linha";
  text_field(ui, p, th, "tf-hint", {{24, y}, {224, y + 32}}, 20, empty, 40, false, "Buscar cor ou autor");
  text_field(ui, p, th, "tf-name", {{236, y}, {436, y + 32}}, 0, named, 32, false, "Nome da cor");
  if (first_frame) ImGui::SetKeyboardFocusHere();
  text_field(ui, p, th, "tf-focus", {{448, y}, {648, y + 32}}, 0, focused, 7, false, "#RRGGBB");
  text_field(ui, p, th, "tf-digits", {{660, y}, {760, y + 32}}, 0, digits, 5, false, "Porta", TextFilter::digits);
  y += 48;
  text_field(ui, p, th, "tf-multi", {{24, y}, {474, y + 58}}, 0, notes, 280, true, "Descrição (opcional)");
  y += 74;
  const std::array<RowButton, 3> row{{{"CANCELAR", ButtonVariant::secondary},
                                      {"PUBLICAR", ButtonVariant::secondary},
                                      {"USAR", ButtonVariant::primary}}};
  button_row(ui, p, th, "acts", 1038, y, 36, row);
}

TEST_F(WidgetWindow, SheetOfEveryWidgetInTwoPresets) {
  if (real_input()) point_at({1059, 699});  // the pointer rests on no widget
  struct Preset {
    const char* name;
    Color color;
  };
  const Preset presets[] = {{"noite", kThemePresets[0].color}, {"rubi", kThemePresets[3].color}};
  std::vector<Color> primaries;
  for (const Preset& preset : presets) {
    SCOPED_TRACE(preset.name);
    const Theme th = build_theme(preset.color, 0);
    int pass = 0;
    // A few frames: the focus request lands, glyphs reach the GPU.
    for (int i = 0; i < 3; ++i)
      window_->frame(0, th.bg, [&](Canvas& c) { paint_sheet(ui(), c.painter(Layer::normal), th, pass++ == 0); });
    Shot s = window_->render(preset.name, th.bg,
                             [&](Canvas& c) { paint_sheet(ui(), c.painter(Layer::normal), th, false); });
    // Inside the filled button, away from its label.
    expect_near(s.at(30, 58), th.accent_live);
    primaries.push_back(s.at(30, 58));
    // The outlined button: its outline in line, its inside the background.
    expect_near(s.at(177, 70), th.line);
    expect_near(s.at(182, 70), th.bg);
    // The disabled pill is filled with line; the toggle with bg_deep.
    expect_near(s.at(204, 108), th.line);
    expect_near(s.at(30, 160), th.bg_deep);
    // The selected (second) segment of the first chooser is filled, the
    // first is not.
    const float first = text_width(window_->canvas().type(), "STEAM", TextWeight::w800, 11.52f, 0.46f) + 18;
    expect_near(s.at(int(26 + first + 3), 263), th.accent_live);
    expect_near(s.at(29, 263), th.bg);
    // The dropdown and the text fields are panel_dark inside; the fields are
    // outlined in line, the focused one in accent.
    expect_near(s.at(28, 310), th.panel_dark);
    expect_near(s.at(240, 362), th.panel_dark);
    expect_near(s.at(25, 370), th.line);
    expect_near(s.at(449, 370), th.accent_live);
    expect_near(s.at(1050, 690), th.bg);
  }
  ASSERT_EQ(primaries.size(), 2u);
  EXPECT_NE(primaries[0], primaries[1]);
}

}  // namespace
}  // namespace tl

// The widget kit: its geometry as tables, then the widgets driven through
// Dear ImGui's own input (pointer, buttons, keys, characters) for a few
// frames in a host window, without a GPU.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "assets/fonts.h"
#include "fixture.h"
#include "gfx/painter.h"
#include "gfx/text.h"
#include "gfx/theme.h"
#include "gfx/widgets.h"

namespace tl {

// googletest finds this overload by argument-dependent lookup, which does not look into unnamed
// namespaces, so it sits in tl itself. Without it a failed over_limit_cut row would show raw bytes
// instead of the four offsets, which print in the order the table rows give them.
void PrintTo(const TextCut& c, std::ostream* os) {
  *os << "{" << c.at << ", " << c.bytes << ", " << c.tail_at << ", " << c.tail_bytes << "}";
}

namespace {

namespace wg = widget_geometry;

// EXPECT_FLOAT_EQ allows a few units in the last place, which the sums of margins and text widths
// need. A mismatch does not end the test, so a single run shows each edge that is off.
void expect_rect(const Rect& got, const Rect& want) {
  EXPECT_FLOAT_EQ(got.min.x, want.min.x);
  EXPECT_FLOAT_EQ(got.min.y, want.min.y);
  EXPECT_FLOAT_EQ(got.max.x, want.max.x);
  EXPECT_FLOAT_EQ(got.max.y, want.max.y);
}

void expect_point(ImVec2 got, ImVec2 want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
}

// ---- Geometry ----

TEST(WidgetGeometry, ButtonLabelSizeFollowsTheHeight) {
  // The size is one of two fixed values, chosen at height 30, and does not scale in between: 29.9
  // still gives 11.2 and 30 already gives 12.16.
  const struct {
    float height, size;
  } cases[] = {{20, 11.2f}, {28, 11.2f}, {29.9f, 11.2f}, {30, 12.16f}, {36, 12.16f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_FLOAT_EQ(wg::button_label_size(c.height), c.size);
  }
}

TEST(WidgetGeometry, StepperLabelShrinksInHalfPointsDownToJustBelowNine) {
  // A label 10 points wide per point of size, in rectangles of various widths.
  const struct {
    const char* name;
    float rect_width, size;
  } cases[] = {
      {"fits at once", 50 + 121.6f, 12.16f},
      {"one step", 50 + 121.0f, 11.66f},
      {"down to 9.16", 50 + 91.6f, 9.16f},
      {"too wide even at 9.16", 50 + 91.5f, 8.66f},
      {"far too wide", 60, 8.66f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(wg::stepper_label_size(c.rect_width, [](float s) { return 10 * s; }), c.size, 1e-4f);
  }
}

TEST(WidgetGeometry, StepperHalvesAndArrows) {
  // The halves meet at x 200, and the centre line itself belongs to the right half, so no point of
  // the stepper is left without a direction.
  const Rect r{{100, 50}, {300, 86}};
  const struct {
    float x;
    int dir;
  } cases[] = {{100, -1}, {199.9f, -1}, {200, 1}, {299, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(wg::stepper_direction(r, c.x), c.dir);
  }
  // Each tip lies 9 points in from its edge (100 + 9 and 300 − 9), with the base another 9 further
  // in and 5 above and below the middle at y 68.
  const wg::Arrows a = wg::switch_arrows(r);
  expect_point(a.left.a, {109, 68});
  expect_point(a.left.b, {118, 63});
  expect_point(a.left.c, {118, 73});
  expect_point(a.right.a, {291, 68});
  expect_point(a.right.b, {282, 63});
  expect_point(a.right.c, {282, 73});
}

TEST(WidgetGeometry, SegmentedChooserFromTheLeftOrAnchoredRight) {
  // Each segment is its label width plus 18. The outline adds 2 on every side, so two segments
  // give 2 · 100 + 4 = 204. With the last argument true the x passed in is the right edge, and the
  // outline starts at 1000 − 204 = 796.
  const std::array<float, 2> widths{82, 82};  // segments of 100 each
  const wg::SegmentLayout right = wg::segment_layout(1000, 40, widths, true);
  EXPECT_FLOAT_EQ(right.width, 204);
  expect_rect(right.outline, {{796, 40}, {1000, 70}});
  ASSERT_EQ(right.segments.size(), 2u);
  expect_rect(right.segments[0], {{798, 42}, {898, 68}});
  expect_rect(right.segments[1], {{898, 42}, {998, 68}});

  const wg::SegmentLayout left = wg::segment_layout(222, 171, widths, false);
  expect_rect(left.outline, {{222, 171}, {426, 201}});
  expect_rect(left.segments[0], {{224, 173}, {324, 199}});

  // With no labels only the two side margins of 2 remain, so the width is 4 and not 0.
  const wg::SegmentLayout none = wg::segment_layout(10, 0, {}, false);
  EXPECT_FLOAT_EQ(none.width, 4);
  EXPECT_TRUE(none.segments.empty());
}

TEST(WidgetGeometry, ButtonRowRunsLeftFromTheRightEdge) {
  // Each button is its label width plus 28, with gaps of 8. Placement starts at the right edge:
  // the last button spans 1038 − 48 = 990 to 1038, and the one before it ends at 982. The result
  // keeps the order of the input, so index 0 is the leftmost button.
  const std::array<float, 3> widths{40, 60, 20};
  const std::vector<Rect> r = wg::button_row_layout(1038, 600, 36, widths);
  ASSERT_EQ(r.size(), 3u);
  expect_rect(r[2], {{990, 600}, {1038, 636}});
  expect_rect(r[1], {{894, 600}, {982, 636}});
  expect_rect(r[0], {{818, 600}, {886, 636}});
  EXPECT_FLOAT_EQ(r[2].min.x - r[1].max.x, 8);
  EXPECT_FLOAT_EQ(r[1].min.x - r[0].max.x, 8);
  EXPECT_TRUE(wg::button_row_layout(1038, 600, 36, {}).empty());
}

TEST(WidgetGeometry, DropdownSquaresArrowsAndText) {
  const Rect r{{200, 100}, {500, 136}};
  expect_rect(wg::dropdown_square(r, -1), {{200, 100}, {236, 136}});
  expect_rect(wg::dropdown_square(r, 1), {{464, 100}, {500, 136}});
  // The arrow is 7 wide and 10 high, placed around the middle of its square at (218, 118): the tip
  // is 4 to the left and the base 3 to the right. The right arrow mirrors this around x 482.
  const wg::Triangle left = wg::dropdown_arrow(wg::dropdown_square(r, -1), -1);
  expect_point(left.a, {214, 118});
  expect_point(left.b, {221, 113});
  expect_point(left.c, {221, 123});
  const wg::Triangle right = wg::dropdown_arrow(wg::dropdown_square(r, 1), 1);
  expect_point(right.a, {486, 118});
  expect_point(right.b, {479, 113});
  expect_point(right.c, {479, 123});

  // The value gets the width less both squares, the caption and 10 more. In the narrow row that is
  // 80 − 72 − 30 − 10 = −32, and the lower bound of 20 takes over, so the wrap width never turns
  // negative there.
  const struct {
    const char* name;
    Rect r;
    float caption, wrap;
  } wraps[] = {
      {"room left", r, 50, 300 - 72 - 50 - 10},
      {"very narrow", {{0, 0}, {80, 36}}, 30, 20},
  };
  for (const auto& c : wraps) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(wg::dropdown_value_wrap(c.r, c.caption), c.wrap);
  }
  // Caption and value centred together: 40 + 8 + 52 = 100 around x 350.
  const ImVec2 xs = wg::dropdown_text_x(r, 40, 52);
  // The ImVec2 carries two x positions and is no point: x is where the caption starts, 350 − 50,
  // and y is where the value starts, 300 + 40 + 8.
  EXPECT_FLOAT_EQ(xs.x, 300);
  EXPECT_FLOAT_EQ(xs.y, 348);
}

TEST(WidgetGeometry, PillIdButtonAndTextFieldBoxes) {
  // Pills add 36 to the label width and id buttons 28, both at a fixed height of 32. The text
  // field's inner box is inset by 12 at the sides and 8 above and below, and its second argument
  // widens the left inset only: 222 + 12 + 20 = 254.
  expect_rect(wg::pill_rect({10, 20}, 64), {{10, 20}, {110, 52}});
  expect_rect(wg::id_button_rect({10, 20}, 64), {{10, 20}, {102, 52}});
  expect_rect(wg::text_field_inner({{222, 100}, {422, 132}}, 20), {{254, 108}, {410, 124}});
  expect_rect(wg::text_field_inner({{222, 100}, {422, 132}}, 0), {{234, 108}, {410, 124}});
}

// Widths as the widgets measure them: the label's text_width plus the margin.
TEST(WidgetGeometry, SizesComeFromTextWidth) {
  test::GfxFrame frame;
  Typesetter& type = frame.type();
  const float jogar = text_width(type, "JOGAR", TextWeight::w800, 12.16f, 0.61f);
  // A measure that returned zero would still satisfy the sums below, so this makes sure real glyph
  // widths are in play before they are compared.
  ASSERT_GT(jogar, 20);
  EXPECT_FLOAT_EQ(wg::pill_rect({0, 0}, jogar).width(), jogar + 36);
  const std::array<float, 3> seg{text_width(type, "NORMAL", TextWeight::w800, 11.52f, 0.46f),
                                 text_width(type, "ENGINE", TextWeight::w800, 11.52f, 0.46f),
                                 text_width(type, "A", TextWeight::w800, 11.52f, 0.46f)};
  EXPECT_FLOAT_EQ(wg::segment_layout(0, 0, seg, false).width, seg[0] + seg[1] + seg[2] + 3 * 18 + 4);
  // Wider letters need a wider segment; spacing widens the label too.
  EXPECT_GT(seg[0], seg[2]);
  // Same text, weight and size as seg[0]; only the letter spacing differs, 1.0 against 0.46.
  EXPECT_GT(text_width(type, "NORMAL", TextWeight::w800, 11.52f, 1.0f), seg[0]);
}

// ---- Text field rules ----

TEST(TextFieldRules, FilterAndLimit) {
  EXPECT_TRUE(text_filter_accepts(TextFilter::any, U'x'));
  EXPECT_TRUE(text_filter_accepts(TextFilter::any, U'ç'));
  // The upper filter turns no character away here; it is the digit filter that refuses. Digits
  // means ASCII 0 to 9 only, so the Arabic-Indic digit in the list below is refused although
  // Unicode classes it as a digit.
  for (char32_t c : {U'a', U'#', U'ç'}) EXPECT_TRUE(text_filter_accepts(TextFilter::upper, c));
  for (char32_t c : {U'0', U'5', U'9'}) EXPECT_TRUE(text_filter_accepts(TextFilter::digits, c));
  for (char32_t c : {U'a', U'-', U'+', U' ', U'.', U'٣'}) EXPECT_FALSE(text_filter_accepts(TextFilter::digits, c));

  // The cursor is a byte offset, while limit and before count characters. The text may hold the
  // larger of limit and before, and what exceeds that is removed just ahead of the cursor, where
  // the new input ended. In "ab12345cd" two characters are too many, so bytes 5 and 6 go and
  // "ab123cd" stays. If too little stands before the cursor, the rest comes off the end, as in the
  // last row. Both positions refer to the text before anything is removed.
  const struct {
    const char* name;
    std::string_view text;
    std::size_t cursor, limit, before;
    TextCut cut;
  } cases[] = {
      {"within the limit", "abcdefg", 7, 7, 6, {7, 0, 7, 0}},
      {"an eighth character typed at the end", "abcdefgh", 8, 7, 7, {7, 1, 8, 0}},
      {"typed in the middle", "abcXdefg", 4, 7, 7, {3, 1, 8, 0}},
      {"a paste keeps its beginning", "ab12345cd", 7, 7, 4, {5, 2, 9, 0}},
      {"characters, not bytes", "açãoé", 8, 3, 3, {5, 3, 8, 0}},
      {"a longer text of the caller may shrink", "abcdefghi", 9, 7, 10, {9, 0, 9, 0}},
      {"but not grow", "abcdefghiZ", 10, 7, 9, {9, 1, 10, 0}},
      {"the rest off the end when the cursor is early", "Xabcdefgh", 1, 7, 7, {0, 1, 8, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(over_limit_cut(c.text, c.cursor, c.limit, c.before), c.cut);
  }
}

// ---- Widgets through Dear ImGui's input ----

// A Dear ImGui context with the launcher's fonts, a host window over the
// display and a canvas on its draw list. Time moves by dt each frame.
class WidgetFrame {
public:
  WidgetFrame() : fonts_(builtin_font_files()), canvas_(fonts_) {
    // CreateContext makes the new context current only when there is none, and the calls below all
    // go through the current one. Two WidgetFrames must therefore not be alive at the same time.
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name Dear ImGui neither reads nor writes a layout file, so no run can
    // influence the next.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1060, 700);
    // Exact colours: no anti-aliasing fringes.
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedFill = false;
    // Each key maps to its own index, which lets tap() write KeysDown with an ImGuiKey directly.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    // A clipboard of the test's own: the system's is slow under Wine and
    // shared with whatever else runs.
    io.ClipboardUserData = &clipboard_;
    // Dear ImGui hands ClipboardUserData back as self, so these lambdas need no capture and
    // convert to plain function pointers. The getter's pointer stays good only until the next text
    // is set.
    io.SetClipboardTextFn = [](void* self, const char* text) { *static_cast<std::string*>(self) = text; };
    io.GetClipboardTextFn = [](void* self) { return static_cast<const std::string*>(self)->c_str(); };
    // The font has to be in the atlas before the first NewFrame, which the constructor itself
    // triggers through frame() below.
    fonts_.install_imgui_font(*io.Fonts);
    io.MousePos = ImVec2(-1, -1);
    frame([](const Painter&) {});  // the host window exists from the next frame on
  }
  // The context goes first, while the members it points to, such as clipboard_, still exist.
  ~WidgetFrame() { ImGui::DestroyContext(ctx_); }
  // A copy would destroy the same context twice, and Dear ImGui holds the address of clipboard_.
  WidgetFrame(const WidgetFrame&) = delete;
  WidgetFrame& operator=(const WidgetFrame&) = delete;

  ImGuiContext& ui() { return *ctx_; }
  Canvas& canvas() { return canvas_; }
  double now() const { return now_; }
  ImGuiMouseCursor cursor() const { return cursor_; }
  // The list belongs to the host window. After frame() it holds that frame's vertices, and the
  // next frame overwrites them, so colours must be read in between.
  ImDrawList* list() const { return list_; }

  // One frame; body paints on the normal layer of the whole window.
  void frame(const std::function<void(const Painter&)>& body, double dt = 1.0 / 60) {
    ImGuiIO& io = ImGui::GetIO();
    // Dear ImGui's clock and the canvas's clock advance by the same dt, so a test can step an
    // animation by an exact amount.
    io.DeltaTime = float(dt);
    now_ += dt;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // With no background or decoration the window adds no vertices of its own. Tests that read the
    // first or last vertex as a widget's colour depend on this.
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    list_ = ImGui::GetWindowDrawList();
    // The canvas draws on the host window's list, so its frame has to open after Begin and close
    // before End.
    canvas_.begin_frame(list_, {{0, 0}, io.DisplaySize}, now_, io.MousePos);
    body(canvas_.painter(Layer::normal));
    // NewFrame sets the cursor shape back to the arrow, so this is what the widgets asked for in
    // this frame alone.
    cursor_ = ImGui::GetMouseCursor();
    canvas_.end_frame();
    ImGui::End();
    ImGui::Render();
  }

  // move() and down() only set the input state; nothing reacts until the next frame() runs.
  void move(ImVec2 p) { ImGui::GetIO().MousePos = p; }
  void down(bool d) { ImGui::GetIO().MouseDown[0] = d; }
  // A press and a release over two frames at p; the body runs in both.
  void click(ImVec2 p, const std::function<void(const Painter&)>& body) {
    // Dear ImGui recognises a press or a release by comparing the button with the frame before, so
    // both in one frame would go unnoticed.
    move(p);
    down(true);
    frame(body);
    down(false);
    frame(body);
  }
  void type(const char* utf8, const std::function<void(const Painter&)>& body) {
    // The whole string arrives in a single frame. Characters that no active field takes are
    // dropped when the frame ends, so a field needs the focus first.
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
    frame(body);
  }
  // A key down for one frame and up in the next.
  void tap(ImGuiKey key, const std::function<void(const Painter&)>& body, bool ctrl = false) {
    ImGuiIO& io = ImGui::GetIO();
    // Ctrl is held in the same frame as the key, so shortcuts such as select all are seen. The
    // second frame, with the key up, lets the same key count as a new press next time.
    io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    frame(body);
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame(body);
  }

private:
  // Members are built in the order of declaration, and canvas_ is constructed from fonts_, so
  // fonts_ has to stay first.
  Fonts fonts_;
  Canvas canvas_;
  ImGuiContext* ctx_ = nullptr;
  ImDrawList* list_ = nullptr;
  std::string clipboard_;
  double now_ = 0;
  ImGuiMouseCursor cursor_ = ImGuiMouseCursor_Arrow;
};

const Theme kTheme = build_theme(kDefaultThemeColor, 0);

class Widgets : public ::testing::Test {
protected:
  // googletest builds a new fixture for each test, so hover, focus and animation state never carry
  // over from one test to another.
  WidgetFrame f;
};

TEST_F(Widgets, AButtonClicksOncePerPressAndOnlyWhenReleasedOverIt) {
  const Rect r{{100, 100}, {260, 136}};
  int clicks = 0;
  auto body = [&](const Painter& p) { clicks += accent_button(f.ui(), p, kTheme, "b", r, "SALVAR", ButtonVariant::primary); };
  f.move({180, 118});
  f.frame(body);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(f.cursor(), ImGuiMouseCursor_Hand);

  // Held for many frames: one click, on the release.
  f.down(true);
  for (int i = 0; i < 10; ++i) f.frame(body);
  EXPECT_EQ(clicks, 0);
  f.down(false);
  f.frame(body);
  EXPECT_EQ(clicks, 1);
  for (int i = 0; i < 5; ++i) f.frame(body);
  EXPECT_EQ(clicks, 1);
  f.click({180, 118}, body);
  EXPECT_EQ(clicks, 2);

  // Pressed on it, released away: no click. Pressed away, released on it: none.
  f.down(true);
  f.frame(body);
  f.move({400, 400});
  f.frame(body);
  f.down(false);
  f.frame(body);
  f.frame(body);
  EXPECT_NE(f.cursor(), ImGuiMouseCursor_Hand);
  // The pointer is now at (400, 400), over nothing, so the button never saw this press and must
  // ignore the release that follows.
  f.down(true);
  f.frame(body);
  f.move({180, 118});
  f.frame(body);
  f.down(false);
  f.frame(body);
  EXPECT_EQ(clicks, 2);
}

TEST_F(Widgets, EveryKindOfButtonReportsItsClickAndTheInactiveOnesNever) {
  const Rect r{{100, 100}, {260, 136}};
  // The pill and id buttons are only as wide as their label plus a margin and 32 high. This point
  // lies near enough to the top left corner to be inside those as well as inside r.
  const ImVec2 at{140, 118};
  using Button = std::function<bool(const Painter&)>;
  const struct {
    const char* name;
    Button draw;
    bool clicks;
  } cases[] = {
      {"primary", [&](const Painter& p) { return accent_button(f.ui(), p, kTheme, "x", r, "A", ButtonVariant::primary); }, true},
      {"secondary", [&](const Painter& p) { return accent_button(f.ui(), p, kTheme, "x", r, "A", ButtonVariant::secondary); }, true},
      {"danger", [&](const Painter& p) { return accent_button(f.ui(), p, kTheme, "x", r, "A", ButtonVariant::danger); }, true},
      {"inactive", [&](const Painter& p) { return accent_button(f.ui(), p, kTheme, "x", r, "A", ButtonVariant::inactive); }, false},
      {"pair id", [&](const Painter& p) { return pair_id_button(f.ui(), p, kTheme, "chip", "red", r, "A", true); }, true},
      {"text id", [&](const Painter& p) { return text_id_button(f.ui(), p, kTheme, "chip", 3, r, "A", ButtonVariant::primary); }, true},
      {"text id inactive", [&](const Painter& p) { return text_id_button(f.ui(), p, kTheme, "chip", 3, r, "A", ButtonVariant::inactive); }, false},
      {"pill", [&](const Painter& p) { return pill_button(f.ui(), p, kTheme, "pill", r.min, "ABRIR", true); }, true},
      {"pill disabled", [&](const Painter& p) { return pill_button(f.ui(), p, kTheme, "pill", r.min, "ABRIR", false); }, false},
      {"id button", [&](const Painter& p) { return id_button(f.ui(), p, "idb", r.min, "TROCAR", kTheme.line, kTheme.accent, false); }, true},
      {"id button danger", [&](const Painter& p) { return id_button(f.ui(), p, "idb", r.min, "APAGAR", kTheme.line, kTheme.accent, true); }, true},
      {"toggle", [&](const Painter& p) { return toggle_switch(f.ui(), p, kTheme, "sw", r, true, true); }, true},
      {"toggle disabled", [&](const Painter& p) { return toggle_switch(f.ui(), p, kTheme, "sw", r, true, false); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int clicks = 0;
    auto body = [&](const Painter& p) { clicks += c.draw(p); };
    // Several rows share the id "x" and all cover the same place. A frame with the pointer
    // elsewhere ends the hover of the row before.
    f.move({600, 600});
    f.frame(body);
    f.click(at, body);
    // One more frame after the release would expose a click that is reported twice.
    f.frame(body);
    EXPECT_EQ(clicks, c.clicks ? 1 : 0);
    // Disabled ones show the pointing hand all the same.
    EXPECT_EQ(f.cursor(), ImGuiMouseCursor_Hand);
  }
}

TEST_F(Widgets, AStepperStepsAndTheCallerStopsItAtItsBounds) {
  const Rect r{{300, 200}, {500, 236}};
  int value = 1;
  bool enabled = true;
  std::vector<int> steps;
  auto body = [&](const Painter& p) {
    int s = stepper(f.ui(), p, kTheme, "st", r, std::to_string(value), enabled);
    if (s != 0) steps.push_back(s);
    // The stepper knows no bounds and reports every step, so the clamp is here. Four clicks from 1
    // give 2, 3, 3, 3, yet four steps of +1 are recorded.
    value = std::clamp(value + s, 0, 3);
  };
  for (int i = 0; i < 4; ++i) f.click({480, 218}, body);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1}));
  f.click({400, 218}, body);  // exactly on the centre line: +1, still 3
  EXPECT_EQ(steps.back(), 1);
  for (int i = 0; i < 5; ++i) f.click({310, 218}, body);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(steps.back(), -1);
  steps.clear();
  enabled = false;
  f.click({480, 218}, body);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(f.cursor(), ImGuiMouseCursor_Hand);
}

TEST_F(Widgets, TheSegmentedChooserPicksTheClickedSegment) {
  const std::array<std::string_view, 3> labels{"STEAM", "EPIC", "UBISOFT"};
  std::size_t selected = 0;
  bool enabled = true;
  SegmentedChoice last;
  std::vector<Rect> segs;
  auto body = [&](const Painter& p) {
    last = segmented_chooser(f.ui(), p, kTheme, "store", 1000, 300, labels, selected, enabled, true);
    if (last.clicked) selected = last.index;
  };
  f.frame(body);
  // Where the segments are, from the same measure the chooser uses.
  std::vector<float> widths;
  for (auto l : labels) widths.push_back(text_width(f.canvas().type(), l, TextWeight::w800, 11.52f, 0.46f));
  const wg::SegmentLayout layout = wg::segment_layout(1000, 300, widths, true);
  // If the chooser's label size or spacing changes, this comparison fails too and explains why the
  // clicks below miss their segments.
  EXPECT_FLOAT_EQ(last.width, layout.width);

  f.click(layout.segments[2].center(), body);
  EXPECT_EQ(selected, 2u);
  f.click(layout.segments[1].center(), body);
  EXPECT_EQ(selected, 1u);
  // The selected one reports its click too.
  int clicked_selected = 0;
  auto count = [&](const Painter& p) {
    // body goes first, so that last holds this frame's answer and not the one before.
    body(p);
    clicked_selected += last.clicked && last.index == 1;
  };
  f.click(layout.segments[1].center(), count);
  EXPECT_EQ(clicked_selected, 1);
  enabled = false;
  f.click(layout.segments[0].center(), body);
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(f.cursor(), ImGuiMouseCursor_Hand);
}

TEST_F(Widgets, TheDropdownStepsWithItsArrowsOnly) {
  const Rect r{{300, 300}, {600, 336}};
  int last = 0, total = 0;
  auto body = [&](const Painter& p) {
    last = dropdown(f.ui(), p, kTheme, "res", r, "RESOLUÇÃO", "1920 × 1080");
    // Frames without a click return 0, so the sum counts steps only: −1 from the left square, then
    // twice +1 from the right gives 1. The squares are 36 wide, which leaves x 450 outside both.
    total += last;
  };
  f.click({310, 318}, body);
  EXPECT_EQ(total, -1);
  f.click({590, 318}, body);
  f.click({590, 318}, body);
  EXPECT_EQ(total, 1);
  f.click({450, 318}, body);
  EXPECT_EQ(total, 1);
}

TEST_F(Widgets, TheButtonRowReportsTheIndexOfTheClickedButton) {
  const std::array<RowButton, 3> buttons{{{"CANCELAR", ButtonVariant::secondary},
                                          {"INATIVO", ButtonVariant::inactive},
                                          {"USAR", ButtonVariant::primary}}};
  std::vector<RowChoice> clicks;
  auto body = [&](const Painter& p) {
    RowChoice c = button_row(f.ui(), p, kTheme, "acts", 1038, 600, 36, buttons);
    if (c.clicked) clicks.push_back(c);
  };
  f.frame(body);
  std::vector<float> widths;
  for (const auto& b : buttons) widths.push_back(text_width(f.canvas().type(), b.label, TextWeight::w800, 12.16f, 0.61f));
  const std::vector<Rect> rects = wg::button_row_layout(1038, 600, 36, widths);
  f.click(rects[2].center(), body);
  f.click(rects[1].center(), body);
  f.click(rects[0].center(), body);
  // The click on the inactive button in the middle adds nothing, but that button still counts in
  // the numbering, so the last one reports 2.
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].index, 2u);
  EXPECT_EQ(clicks[1].index, 0u);
  // Starting from values that an empty row must not return shows that both fields are really
  // written.
  RowChoice none{true, 9};
  f.frame([&](const Painter& p) { none = button_row(f.ui(), p, kTheme, "empty", 1038, 600, 36, {}); });
  EXPECT_FALSE(none.clicked);
  EXPECT_EQ(none.index, 0u);
}

TEST_F(Widgets, HoverAnimatesOverAHundredAndFiftyMillisecondsWithCubicOut) {
  const Rect r{{100, 100}, {260, 136}};
  // Hovering brightens the live accent by a factor of 1.12; these two colours are the ends of the
  // animation.
  const Color rest = kTheme.accent_live, full = scale_rgb(kTheme.accent_live, 1.12f);
  auto body = [&](const Painter& p) { accent_button(f.ui(), p, kTheme, "anim", r, "", ButtonVariant::primary); };
  // The fill is the first thing the button paints.
  auto fill = [&] { return Color::from_packed(f.list()->VtxBuffer[0].col); };
  f.move({600, 600});
  f.frame(body);
  EXPECT_EQ(fill(), rest);
  f.move({180, 118});
  f.frame(body, 0.075);  // half the time: (0.5 − 1)³ + 1 = 0.875 of the way
  EXPECT_EQ(fill(), mix_rgba(rest, full, 0.875f));
  EXPECT_TRUE(f.canvas().animations().busy());
  f.frame(body, 0.075);
  EXPECT_EQ(fill(), full);
  // The colour is already final one frame earlier, but the animation is only checked for rest
  // after a further frame.
  f.frame(body, 0.075);
  EXPECT_EQ(fill(), full);
  EXPECT_FALSE(f.canvas().animations().busy());
  f.move({600, 600});
  // The way back runs the same curve in reverse: progress falls from 1 to 0.75, and 1 − 0.25³ =
  // 0.984. After a quarter of the time hardly any of the brightness is gone.
  f.frame(body, 0.0375);  // a quarter of the way back
  EXPECT_EQ(fill(), mix_rgba(rest, full, ease(Easing::cubic_out, 0.75f)));
  f.frame(body, 1.0);
  EXPECT_EQ(fill(), rest);
}

TEST_F(Widgets, OverlaysAndThePaintersClipTakeTheInput) {
  const Rect r{{100, 100}, {300, 140}};
  int page = 0, overlay = 0;
  bool show_overlay = true;
  auto body = [&](const Painter& p) {
    // The page button is asked before the overlay claims its area in the same frame, so it can
    // know of the claim only from an earlier frame. That is why a frame without a click comes
    // first below.
    page += accent_button(f.ui(), p, kTheme, "page", r, "PAGE", ButtonVariant::primary);
    if (show_overlay) {
      Painter top = p.on_layer(Layer::top);
      p.canvas().claim_input(Layer::top, {{150, 90}, {400, 150}});
      overlay += accent_button(f.ui(), top, kTheme, "dialog", {{150, 100}, {400, 140}}, "OK", ButtonVariant::primary);
    }
  };
  f.frame(body);
  f.click({200, 120}, body);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(overlay, 1);
  f.click({120, 120}, body);  // outside the claim the page still gets it
  EXPECT_EQ(page, 1);
  show_overlay = false;
  // These frames without a claim let the old one lapse before the next press; only then does the
  // shared point belong to the page again.
  f.frame(body);
  f.frame(body);
  f.click({200, 120}, body);
  EXPECT_EQ(page, 2);

  // The part of a widget outside the painter's clip is not there.
  int clipped = 0;
  auto in_clip = [&](const Painter& p) {
    // The clip ends at x 200, halfway through the button: 250 lies within the button but beyond
    // the clip, 150 within both.
    clipped += accent_button(f.ui(), p.with_clip({{0, 0}, {200, 700}}), kTheme, "half", r, "X", ButtonVariant::primary);
  };
  f.click({250, 120}, in_clip);
  EXPECT_EQ(clipped, 0);
  EXPECT_NE(f.cursor(), ImGuiMouseCursor_Hand);
  f.click({150, 120}, in_clip);
  EXPECT_EQ(clipped, 1);
}

class TextFields : public Widgets {
protected:
  const Rect field{{222, 100}, {422, 132}};
  // The field edits this string in place. Tests set text, limit, filter and multi_line before the
  // first frame, as body reads them anew each time it runs.
  std::string text;
  TextFieldResponse last;
  std::size_t limit = 7;
  bool multi_line = false;
  TextFilter filter = TextFilter::any;
  int button_clicks = 0;
  bool with_button = true;
  // The button comes first, so a click on it meets the field still editing.
  std::function<void(const Painter&)> body = [this](const Painter& p) {
    if (with_button)
      button_clicks += accent_button(f.ui(), p, kTheme, "before", {{500, 300}, {600, 336}}, "OK", ButtonVariant::primary);
    last = text_field(f.ui(), p, kTheme, "f", multi_line ? Rect{{222, 100}, {622, 180}} : field, 0, text, limit,
                      multi_line, "#RRGGBB", filter);
  };
  void focus() {
    // The field is drawn once before the click. The ASSERT below leaves only this helper, so a
    // calling test runs on after a failure.
    f.frame(body);
    f.click({300, 116}, body);
    ASSERT_TRUE(last.has_focus);
  }
};

TEST_F(TextFields, KeepTheirCharacterLimitWhenTypedOrPasted) {
  focus();
  f.type("abcdefgh", body);
  EXPECT_EQ(text, "abcdefg");
  f.tap(ImGuiKey_Backspace, body);
  EXPECT_EQ(text, "abcdef");
  // Six characters are there and the limit is 7, so ç fits and ã is cut. Counted in bytes, the 2
  // of ç would already be too many.
  f.type("çã", body);  // characters, not bytes
  EXPECT_EQ(text, "abcdefç");
  // Select everything and paste over it: the paste is cut to fit.
  f.tap(ImGuiKey_A, body, true);
  ImGui::SetClipboardText("123456789");
  f.tap(ImGuiKey_V, body, true);
  EXPECT_EQ(text, "1234567");
  EXPECT_TRUE(last.has_focus);
}

TEST_F(TextFields, DigitFilterRefusesOtherCharactersTypedOrPasted) {
  filter = TextFilter::digits;
  limit = 5;
  focus();
  f.type("1a2-3 b", body);
  EXPECT_EQ(text, "123");
  ImGui::SetClipboardText("x4y5z6");
  // The filter works before the limit: of "x4y5z6" the digits 4, 5 and 6 remain, and the two free
  // places take 4 and 5. Cutting first would have left only "x4" to filter.
  f.tap(ImGuiKey_V, body, true);
  EXPECT_EQ(text, "12345");
}

TEST_F(TextFields, FocusComesWithAClickAndGoesWithEnterOrAClickElsewhere) {
  f.frame(body);
  EXPECT_FALSE(last.has_focus);
  f.move({300, 116});
  f.down(true);
  f.frame(body);
  // Focus arrives with the press, before the button is released.
  EXPECT_TRUE(last.has_focus);
  f.down(false);
  f.frame(body);
  f.type("42", body);
  EXPECT_TRUE(last.changed);
  f.frame(body);
  EXPECT_FALSE(last.changed);
  // Enter ends the editing: lost_focus in that frame only.
  ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
  // The key is set by hand here because tap() runs two frames, and lost_focus would be false again
  // by the time it returned.
  f.frame(body);
  ImGui::GetIO().KeysDown[ImGuiKey_Enter] = false;
  EXPECT_FALSE(last.has_focus);
  EXPECT_TRUE(last.lost_focus);
  f.frame(body);
  EXPECT_FALSE(last.lost_focus);
  EXPECT_EQ(text, "42");

  // A click on a button while the field has focus is the button's at once.
  focus();
  f.move({550, 318});
  f.down(true);
  f.frame(body);
  // The press on the button ends the editing in that same frame, and the button still takes the
  // press, so one click is enough for both.
  EXPECT_TRUE(last.lost_focus);
  f.down(false);
  f.frame(body);
  EXPECT_EQ(button_clicks, 1);
  EXPECT_FALSE(last.has_focus);
}

TEST_F(TextFields, TheOutlineTurnsAccentOnlyWithFocus) {
  with_button = false;
  // The outline is the last thing the field paints.
  auto outline = [&] {
    f.frame(body);
    return Color::from_packed(f.list()->VtxBuffer.back().col);
  };
  EXPECT_EQ(outline(), kTheme.line);
  focus();
  EXPECT_EQ(outline(), kTheme.accent_live);
  f.tap(ImGuiKey_Escape, body);
  EXPECT_FALSE(last.has_focus);
  // The pointer still rests on the field from the click in focus(), so this also shows that
  // hovering alone does not change the outline.
  EXPECT_EQ(outline(), kTheme.line);
}

TEST_F(TextFields, TheEditorsTextFadesWithItsPainter) {
  text = "abc";
  auto colours = [&](float opacity) {
    f.frame([&](const Painter& p) {
      text_field(f.ui(), p.with_opacity(opacity), kTheme, "fade", field, 0, text, 40, false, "");
    });
    std::vector<Color> out;
    // Every vertex is collected, so the check does not depend on where in the list the text lies.
    for (const ImDrawVert& v : f.list()->VtxBuffer) out.push_back(Color::from_packed(v.col));
    return out;
  };
  auto has = [](const std::vector<Color>& cs, Color c) { return std::find(cs.begin(), cs.end(), c) != cs.end(); };
  const auto full = colours(1), half = colours(0.5f);
  EXPECT_TRUE(has(full, kTextColor));
  EXPECT_TRUE(has(half, fade_color(kTextColor, 0.5f)));
  // Text drawn without regard to the painter's opacity would appear here in the plain colour, even
  // if something else had been faded correctly.
  EXPECT_FALSE(has(half, kTextColor));
}

TEST_F(TextFields, MultiLineFieldsTakeLineBreaks) {
  multi_line = true;
  limit = 280;
  focus();
  f.type("ab", body);
  // Here Enter adds a line break and the field keeps the focus, while in a single-line field it
  // ends the editing.
  f.tap(ImGuiKey_Enter, body);
  f.type("cd", body);
  EXPECT_EQ(text, "ab\ncd");
  EXPECT_TRUE(last.has_focus);
}

}  // namespace
}  // namespace tl

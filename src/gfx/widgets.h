#pragma once
// The widget kit: the launcher's own controls (square corners, outlines drawn
// inside the rectangle, upper-case heavy labels), one call per frame each. A
// widget registers its area with Dear ImGui under an id made from the
// caller's key, paints itself through the painter from the Theme and returns
// what the user did in this frame. The caller owns every value; the kit keeps
// only the hover animation of each id (0.15 s, cubic-out, key: the id with
// "h"), in the canvas's store, and shows the pointing hand over its widgets.
//
// Input follows the painter: where the point lies outside the painter's clip
// or a higher layer claimed it, a widget is neither hovered nor clicked, and
// Dear ImGui never hears of it, so the overlay above gets it.
//
// Window thread only, between Begin and End of a Dear ImGui window, with the
// canvas begun on that window's draw list (the text editor then draws on the
// painter's layer). The context passed must be the current one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/text.h"
#include "gfx/theme.h"

namespace tl {

class Painter;
class Typesetter;

enum class ButtonVariant : std::uint8_t {
  primary = 0,    // filled accent_live, 12 % brighter while hovered
  secondary = 1,  // outlined, line to accent_live while hovered
  danger = 2,     // outlined, line to the danger red, label too
  inactive = 3,   // outlined in line, muted label, never clicked
};

// Characters a text field takes from typing and pasting.
// upper: everything, ASCII letters in upper case.
enum class TextFilter : std::uint8_t { any, digits, upper };

struct SegmentedChoice {
  bool clicked = false;  // a segment was clicked, the selected one included
  std::size_t index = 0;
  float width = 0;       // of the whole chooser
};

struct RowButton {
  std::string_view label;
  ButtonVariant variant = ButtonVariant::secondary;
};

struct RowChoice {
  bool clicked = false;
  std::size_t index = 0;
};

struct TextFieldResponse {
  bool changed = false;     // the text changed in this frame
  bool has_focus = false;   // the field holds the keyboard
  bool lost_focus = false;  // since the last frame (a click elsewhere, Enter on one line, Escape)
};

// What the pointer does to an area the caller paints itself.
struct AreaHit {
  bool hovered = false;
  bool held = false;     // the primary button went down here and is still down
  bool clicked = false;  // released over it in this frame
};

// A clickable area keyed by key (ui_id of the caller's words), drawing
// nothing; the cursor shows while it is hovered or held.
AreaHit hit_area(ImGuiContext& ui, const Painter& p, std::uint64_t key, const Rect& r,
                 ImGuiMouseCursor cursor = ImGuiMouseCursor_Hand);

// A button in r with its label centred; true on the frame of a click (or
// keyboard activation). inactive is hover-only.
bool accent_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                   std::string_view label, ButtonVariant variant);
// The same, keyed by two texts; primary, or secondary when outlined; always enabled.
bool pair_id_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id_a,
                    std::string_view id_b, const Rect& r, std::string_view label, bool outlined);
// The same, keyed by a text and an index.
bool text_id_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, std::int64_t index,
                    const Rect& r, std::string_view label, ButtonVariant variant);
// A filled pill 32 high, as wide as its label + 36, from top_left; a disabled
// one is hover-only.
bool pill_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, ImVec2 top_left,
                 std::string_view label, bool enabled);
// "LIGADO" or "DESLIGADO" between two arrows; true on a click anywhere on r
// while enabled (the caller flips the value).
bool toggle_switch(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                   bool value, bool enabled);
// The label (the value as text) between two arrows, shrunk to fit; −1 for a
// click left of the centre, +1 on or right of it, 0 without a click or while disabled.
int stepper(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
            std::string_view label, bool enabled);
// A row of segments from (x, y), or ending at x when anchored_right, 30 high;
// the selected one filled. Segments are keyed by (id, index).
SegmentedChoice segmented_chooser(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, float x,
                                  float y, std::span<const std::string_view> labels, std::size_t selected, bool enabled,
                                  bool anchored_right);
// An outlined button 32 high, its label's width + 28 wide, in the caller's
// colours: the outline from rest to hover (to the danger red when danger)
// while hovered. Always clickable.
bool id_button(ImGuiContext& ui, const Painter& p, std::string_view id, ImVec2 top_left, std::string_view label,
               Color rest, Color hover, bool danger);
// The width of an id_button with this label (label + 28), which is also the
// width of each button of a button_row: for pages that place buttons beside it.
float button_w(const Painter& p, std::string_view label);
// A caption and a value between two square arrow buttons keyed (id, −1) and
// (id, +1); the direction of the clicked arrow, else 0.
int dropdown(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
             std::string_view caption, std::string_view value);
// Dear ImGui's text editor in r (w700 13.6), editing text in place: at most
// char_limit characters (code points) can be typed or pasted (a longer text
// given by the caller is kept, and only shrinks), filter refuses other
// characters, hint shows while the text is empty. inset leaves room at the
// left for the caller's icon. multi_line: Enter breaks the line and the text
// scrolls inside the field; on one line Enter ends the editing.
TextFieldResponse text_field(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                             float inset, std::string& text, std::size_t char_limit, bool multi_line,
                             std::string_view hint, TextFilter filter = TextFilter::any);
// Buttons laid out leftwards from the right edge x (the last one rightmost),
// each its label's width + 28 wide, 8 apart, keyed (id, index); an empty list
// gives no click.
RowChoice button_row(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, float right_x,
                     float y, float height, std::span<const RowButton> buttons);
// The left edge of that row (right_x for an empty list).
float button_row_left(const Painter& p, float right_x, std::span<const RowButton> buttons);

// A text link painted at `at` by its anchor (w600): in rest, and in hover
// with a 1-point underline while hovered; true on the frame of a click.
bool text_link(ImGuiContext& ui, const Painter& p, std::string_view id, ImVec2 at, Anchor anchor,
               std::string_view text, float size, Color rest, Color hover);

// ---- Colour picker ----

// How the picker marks its colour: a square with a shadow on the square and
// a wide bracket on the bar, or a ring and a thin band across the bar's hit area.
enum class PickerMarks : std::uint8_t { square, ring };

struct ColourPickerLayout {
  std::uint64_t square_key = 0, hue_key = 0;  // ui_id of the caller's words
  Rect square;   // saturation from left to right, value from top to bottom
  Rect hue_bar;  // hue from top to bottom
  Rect hue_hit;  // where a drag sets the hue (the bar, or wider)
  PickerMarks marks = PickerMarks::ring;
  // A 1-point frame around the square, painted under the marks so a mark on
  // the square's edge stays whole; none while its colour is transparent.
  Rect frame;
  Color frame_colour{0, 0, 0, 0};
};

// The saturation/value square and its hue bar: a drag in either sets hsv,
// the square shows the crosshair (Canvas::want_crosshair) and the bar the
// vertical-resize pointer while hovered or dragged,
// then both paint with their marks. True in a frame that dragged.
bool colour_picker(ImGuiContext& ui, const Painter& p, const ColourPickerLayout& l, Hsv& hsv);

// The picker's "#RRGGBB" field, as the caller keeps it between frames.
struct HexField {
  std::string text;
  bool invalid = false;  // the text holds no colour: a red outline
  bool focused = false;  // the field held the keyboard in the last frame
};
struct HexEdit {
  std::optional<Color> colour;  // an edit in this frame that reads as a colour
  bool edited = false;          // the text changed in this frame
  bool left = false;            // the keyboard left the field: the caller shows its colour again
};
// The field in r (7 characters): reads an edit, clears invalid when the
// field is left, outlines an invalid text in red.
HexEdit hex_field(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                  HexField& field, std::string_view hint, TextFilter filter = TextFilter::any);

// ---- Geometry: pure, from the widths text_width gives ----

namespace widget_geometry {

inline constexpr float kOutline = 2.0f;
inline constexpr float kButtonHeight = 32.0f;  // pill and id buttons
inline constexpr float kChooserHeight = 30.0f;
inline constexpr float kRowGap = 8.0f;
inline constexpr float kButtonPad = 28.0f;  // an id button's width beyond its label

struct Triangle {
  ImVec2 a, b, c;
};
struct Arrows {
  Triangle left, right;
};

// Label size of a button this high: 11.2 below 30, else 12.16.
float button_label_size(float height);
// Pill from its top-left corner (label + 36 wide).
Rect pill_rect(ImVec2 top_left, float label_width);
// id_button from its top-left corner (label + 28 wide).
Rect id_button_rect(ImVec2 top_left, float label_width);
// The two arrow heads of a toggle or stepper, 9 in from the ends.
Arrows switch_arrows(const Rect& r);
// The stepper's label size: from 12.16 down by 0.5 while wider than the
// rectangle less 50, stopping at the first size of 9 or below.
template <class WidthAt>
float stepper_label_size(float rect_width, WidthAt&& width_at) {
  float size = 12.16f;
  while (width_at(size) > rect_width - 50) {
    size -= 0.5f;
    if (size <= 9.0f) break;
  }
  return size;
}
// −1 left of the horizontal centre, +1 on it and right of it.
int stepper_direction(const Rect& r, float x);

struct SegmentLayout {
  Rect outline;
  std::vector<Rect> segments;
  float width = 0;
};
// Segments label + 18 wide from x + 2 (or the whole ending at x), 2 in from the outline.
SegmentLayout segment_layout(float x, float y, std::span<const float> label_widths, bool anchored_right);
// Button rectangles of a row, in list order, the last one ending at right_x.
std::vector<Rect> button_row_layout(float right_x, float y, float height, std::span<const float> label_widths);

// The dropdown's square arrow area at the left (side −1) or right (+1) end.
Rect dropdown_square(const Rect& r, int side);
// Its arrow head around the square's centre, pointing to the side.
Triangle dropdown_arrow(const Rect& square, int side);
// Wrap width of the value beside a caption: never below 20.
float dropdown_value_wrap(const Rect& r, float caption_width);
// Left x of the caption, and of the value, centred together in r.
ImVec2 dropdown_text_x(const Rect& r, float caption_width, float value_width);

// The editor's rectangle inside a text field.
Rect text_field_inner(const Rect& r, float inset);

}  // namespace widget_geometry

// ---- Text field rules: pure ----

// Whether a typed or pasted character gets through the filter.
bool text_filter_accepts(TextFilter filter, char32_t c);

// After an edit left the cursor at byte `cursor`: the bytes to take out, just
// before the cursor (what was inserted last), so that the text keeps at most
// max(limit, chars_before) characters; any rest comes off the end.
struct TextCut {
  std::size_t at = 0, bytes = 0;        // before the cursor
  std::size_t tail_at = 0, tail_bytes = 0;  // off the end
  friend bool operator==(const TextCut&, const TextCut&) = default;
};
TextCut over_limit_cut(std::string_view text, std::size_t cursor, std::size_t limit, std::size_t chars_before);

}  // namespace tl

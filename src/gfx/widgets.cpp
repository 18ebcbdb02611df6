// [SECTION] index: geometry and text rules, the shared input step, buttons,
// toggle and stepper, segmented chooser, dropdown, text field, button row.
#include "gfx/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/unicode.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace tl {

// ---- [SECTION] Geometry and text rules ----

namespace widget_geometry {

// A height of exactly 30 already takes the larger size; only lower buttons get 11.2.
float button_label_size(float height) { return height < 30.0f ? 11.2f : 12.16f; }

Rect pill_rect(ImVec2 top_left, float label_width) {
  // The label is painted centred, so the 36 extra points show as 18 on either side: a label 50
  // wide gives a pill 86 wide.
  return {top_left, {top_left.x + label_width + 36.0f, top_left.y + kButtonHeight}};
}

Rect id_button_rect(ImVec2 top_left, float label_width) {
  return {top_left, {top_left.x + label_width + kButtonPad, top_left.y + kButtonHeight}};
}

// Both arrows point outwards: the tip lies 9 points inside the edge, the base 18 inside and 10
// high, centred on the rectangle's middle.
Arrows switch_arrows(const Rect& r) {
  const float cy = r.center().y;
  return {{{r.min.x + 9, cy}, {r.min.x + 18, cy - 5}, {r.min.x + 18, cy + 5}},
          {{r.max.x - 9, cy}, {r.max.x - 18, cy - 5}, {r.max.x - 18, cy + 5}}};
}

// The exact centre counts as the right half, so a click gives -1 or 1 and never 0.
int stepper_direction(const Rect& r, float x) { return x < r.center().x ? -1 : 1; }

// The outline has 2 points of inset on either side (the 4 in the total) and each segment is its
// label plus 18. Labels 20 and 30 wide give 4 + 38 + 48 = 90, with segments from x0 + 2 to x0 + 40
// and on to x0 + 88. With anchored_right, x is the right edge and the outline grows to the left.
SegmentLayout segment_layout(float x, float y, std::span<const float> label_widths, bool anchored_right) {
  SegmentLayout out;
  float total = 4;
  for (float w : label_widths) total += w + 18;
  const float x0 = anchored_right ? x - total : x;
  out.width = total;
  out.outline = {{x0, y}, {x0 + total, y + kChooserHeight}};
  float sx = x0 + 2;
  for (float w : label_widths) {
    out.segments.push_back({{sx, y + 2}, {sx + w + 18, y + kChooserHeight - 2}});
    sx += w + 18;
  }
  return out;
}

// Places the buttons from the last to the first, so the last one ends at right_x and the row grows
// leftwards, while out keeps the order of the labels. The test before the decrement lets the
// unsigned index stop at 0 and makes an empty row return at once.
std::vector<Rect> button_row_layout(float right_x, float y, float height, std::span<const float> label_widths) {
  std::vector<Rect> out(label_widths.size());
  float right = right_x;
  for (std::size_t i = label_widths.size(); i-- > 0;) {
    const float w = label_widths[i] + kButtonPad;
    out[i] = {{right - w, y}, {right, y + height}};
    right -= w + kRowGap;
  }
  return out;
}

// The square is as wide as the dropdown is high, at its left end for a negative side and at its
// right end otherwise.
Rect dropdown_square(const Rect& r, int side) {
  const float h = r.height();
  if (side < 0) return {r.min, {r.min.x + h, r.max.y}};
  return {{r.max.x - h, r.min.y}, r.max};
}

Triangle dropdown_arrow(const Rect& square, int side) {
  const ImVec2 c = square.center();
  // The sign mirrors one shape: the tip lies 4 points from the centre towards the side, the base 3
  // points behind it.
  const float s = side < 0 ? -1.0f : 1.0f;
  return {{c.x + 4 * s, c.y}, {c.x - 3 * s, c.y - 5}, {c.x - 3 * s, c.y + 5}};
}

// What is left for the value after the two arrow squares, the caption and 10 points of air. A
// dropdown 200 by 28 with a caption of 40 leaves 200 - 56 - 40 - 10 = 94; the floor of 20 keeps
// the wrap width positive in narrow ones.
float dropdown_value_wrap(const Rect& r, float caption_width) {
  return std::max(r.width() - 2 * r.height() - caption_width - 10, 20.0f);
}

// The result is two x positions, not a point: x is the left edge of the caption, y that of the
// value. The pair is centred with a gap of 8: widths 40 and 52 make 100, so the caption starts 50
// left of the centre and the value 48 after that.
ImVec2 dropdown_text_x(const Rect& r, float caption_width, float value_width) {
  const float total = caption_width + 8 + value_width;
  const float x = r.center().x - total / 2;
  return {x, x + caption_width + 8};
}

Rect text_field_inner(const Rect& r, float inset) {
  return {{r.min.x + inset + 12, r.min.y + 8}, {r.max.x - 12, r.max.y - 8}};
}

}  // namespace widget_geometry

bool text_filter_accepts(TextFilter filter, char32_t c) {
  switch (filter) {
    case TextFilter::any: return true;
    case TextFilter::digits: return c >= U'0' && c <= U'9';
    // Nothing is refused here, because editor_callback has already turned a to z into capitals
    // before it asks.
    case TextFilter::upper: return true;
  }
  return true;
}

namespace {

// Start of the code point before byte i (i > 0) of valid UTF-8.
std::size_t previous_code_point(std::string_view text, std::size_t i) {
  // Bytes of the form 10xxxxxx continue a code point, so the walk goes back over them to its first
  // byte. Stepping back before the first test is why i must be above 0.
  do {
    --i;
  } while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
  return i;
}

}  // namespace

// Says which bytes to delete after an edit so that the text keeps to its limit. The excess goes
// first from just before the cursor, where typed or pasted text ends, then from the end of the
// text. With limit 5 and 5 characters before, "abXYcde" with the cursor at 4 has an excess of 2:
// at moves from 4 to 2 and "abcde" remains.
TextCut over_limit_cut(std::string_view text, std::size_t cursor, std::size_t limit, std::size_t chars_before) {
  cursor = std::min(cursor, text.size());
  TextCut cut{cursor, 0, text.size(), 0};
  const std::size_t count = code_point_count(text);
  // A text that was over the limit before the edit may keep its length but not grow: with limit 5
  // and 8 characters before, 8 are allowed. Without this, the first keystroke in such a text would
  // cut it down to the limit.
  const std::size_t allowed = std::max(limit, chars_before);
  if (count <= allowed) return cut;
  std::size_t excess = count - allowed;
  std::size_t at = cursor;
  // Excess is counted in code points while positions are bytes, so each step moves over one whole
  // code point and no cut splits one.
  for (; excess > 0 && at > 0; --excess) at = previous_code_point(text, at);
  cut.at = at;
  cut.bytes = cursor - at;
  std::size_t tail = text.size();
  // Runs only when the text before the cursor was too short to take the whole excess. Stopping at
  // the cursor keeps the two cuts from overlapping.
  for (; excess > 0 && tail > cursor; --excess) tail = previous_code_point(text, tail);
  cut.tail_at = tail;
  cut.tail_bytes = text.size() - tail;
  return cut;
}

namespace {

namespace wg = widget_geometry;

constexpr float kHoverSeconds = 0.15f;
constexpr float kLabelSpacing = 0.61f;   // buttons, pill, id button, button row
constexpr float kButtonLabelSize = 12.16f;  // id button and button row
constexpr float kSwitchSize = 12.16f;    // toggle and stepper
constexpr float kSwitchSpacing = 0.73f;
constexpr float kSegmentSize = 11.52f;
constexpr float kSegmentSpacing = 0.46f;
constexpr float kCaptionSize = 9.6f, kCaptionSpacing = 0.6f;
constexpr float kValueSize = 11.2f, kValueSpacing = 0.4f;

// ---- [SECTION] The shared input step ----

// A point outside the painter's clip, or claimed by a higher layer, is not
// this widget's: for the time of its Dear ImGui calls, no window is hovered,
// so it registers no hover that would hide the point from the overlay drawn
// after it. A press already held on it still ends (as no click).
class HoverGate {
public:
  // The hovered window is saved before the body may clear it, so the destructor can put it back
  // whether or not the point was refused.
  HoverGate(ImGuiContext& g, const Painter& p) : g_(g), saved_(g.HoveredWindow) {
    if (!p.hits(g.IO.MousePos)) g_.HoveredWindow = nullptr;
  }
  ~HoverGate() { g_.HoveredWindow = saved_; }
  // A copy would restore the window a second time, at the end of its own life.
  HoverGate(const HoverGate&) = delete;
  HoverGate& operator=(const HoverGate&) = delete;

private:
  ImGuiContext& g_;
  ImGuiWindow* saved_;
};

ImGuiWindow* host_window(ImGuiContext& ui) {
  // The widgets read fields of ui directly but also call ImGui functions, which act on the current
  // context; with two different contexts, the state read and the state changed would not belong
  // together.
  IM_ASSERT(&ui == ImGui::GetCurrentContext() && "widgets run in the current Dear ImGui context");
  ImGuiWindow* w = ui.CurrentWindow;
  IM_ASSERT(w && "widgets run between Begin and End of a Dear ImGui window");
  // Null means that Dear ImGui is skipping this window's items, and callers then register nothing.
  return w->SkipItems ? nullptr : w;
}

// Passing the key as a pointer picks the GetID overload that hashes the pointer's value under the
// window's id stack. Nothing ever reads through this pointer.
const void* key_pointer(std::uint64_t key) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(key)); }

// What one widget got from the pointer in this frame. held stays true while the press lasts, even
// when the pointer has left the rectangle; clicked comes on release over it.
struct Hit {
  bool hovered = false;
  bool held = false;
  bool clicked = false;
};

// The five moves: skip when the window does; the area; ItemSize and ItemAdd;
// ButtonBehavior (or a hover test alone when not clickable); the cursor.
Hit interact(ImGuiContext& ui, const Painter& p, std::uint64_t key, const Rect& r, bool clickable) {
  Hit hit;
  ImGuiWindow* window = host_window(ui);
  // An empty or fully clipped rectangle returns before any item is registered, so it can't be
  // hovered or clicked.
  if (!window || r.empty() || r.intersect(p.clip()).empty()) return hit;
  const ImGuiID id = window->GetID(key_pointer(key));
  const ImRect bb(r.min, r.max);
  // ItemSize advances the window's layout from the cursor, so the cursor is set to the rectangle's
  // corner first.
  ImGui::SetCursorScreenPos(bb.Min);
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, id)) return hit;
  // The gate must stand before both hover tests below; its destructor gives the hovered window
  // back when the function returns.
  HoverGate gate(ui, p);
  if (clickable) {
    hit.clicked = ImGui::ButtonBehavior(bb, id, &hit.hovered, &hit.held);
  } else {
    // An area that isn't clickable still reports hover but never takes the press, so held and
    // clicked stay false.
    hit.hovered = ImGui::ItemHoverable(bb, id);
  }
  // Dear ImGui resets the cursor to the arrow at each new frame, so it is asked for again as long
  // as the hover lasts.
  if (hit.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return hit;
}

}  // namespace

namespace {

float hover_value(const Painter& p, std::uint64_t key, bool on) {
  Canvas& c = p.canvas();
  // The fade has a key of its own, made from the widget's key and "h". Callers pass on in both
  // states, so the same animation runs in and back out.
  return c.animations().animate(ui_id(key, "h"), on, kHoverSeconds, Easing::cubic_out, c.now());
}

void paint_centred(const Painter& p, const Rect& r, std::string_view label, float size, float spacing, Color color) {
  if (label.empty()) return;
  // Painted in w800, the weight label_width measures with. Changing one without the other would
  // make buttons too wide or too narrow for their labels.
  paint_text(p, r.center(), {Anchor::hcenter, Anchor::vcenter}, label, TextWeight::w800, size, color, spacing);
}

void paint(const Painter& p, const wg::Triangle& t, Color c) { paint_triangle(p, t.a, t.b, t.c, c); }

float label_width(const Painter& p, std::string_view label, float size, float spacing) {
  return text_width(p.type(), label, TextWeight::w800, size, spacing);
}

// ---- [SECTION] Buttons ----


bool variant_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::uint64_t key, const Rect& r,
                    std::string_view label, ButtonVariant variant) {
  // The inactive variant is the disabled state: it is submitted as not clickable, its fade is held
  // at rest and a click is never returned.
  const bool enabled = variant != ButtonVariant::inactive;
  const Hit hit = interact(ui, p, key, r, enabled);
  const float t = hover_value(p, key, hit.hovered && enabled);
  const float size = wg::button_label_size(r.height());
  Color text = kTextColor;
  switch (variant) {
    case ButtonVariant::primary:
      // The fade runs from the live accent to the same colour scaled by 1.12.
      paint_rect(p, r, mix_rgba(theme.accent_live, scale_rgb(theme.accent_live, 1.12f), t));
      text = theme.on_accent;
      break;
    case ButtonVariant::secondary:
      paint_rect_inner_outline(p, r, wg::kOutline, mix_rgba(theme.line, theme.accent_live, t));
      break;
    case ButtonVariant::danger:
      paint_rect_inner_outline(p, r, wg::kOutline, mix_rgba(theme.line, kDanger, t));
      // Here the label fades along with the outline, by the same t, so both reach the danger
      // colour together.
      text = mix_rgba(kTextColor, kDanger, t);
      break;
    case ButtonVariant::inactive:
      paint_rect_inner_outline(p, r, wg::kOutline, theme.line);
      text = theme.muted;
      break;
  }
  paint_centred(p, r, label, size, kLabelSpacing, text);
  return hit.clicked && enabled;
}

// The frame and arrows that the toggle and the stepper share.
void paint_switch_frame(const Painter& p, const Theme& theme, const Rect& r, float t, bool enabled) {
  // The fill comes first, as the outline and arrows are painted inside the same rectangle and
  // would be covered by it.
  paint_rect(p, r, theme.bg_deep);
  paint_rect_inner_outline(p, r, wg::kOutline, mix_rgba(theme.line, theme.accent_live, t));
  const wg::Arrows arrows = wg::switch_arrows(r);
  // When disabled, the arrows take the border colour instead of the accent.
  const Color arrow = enabled ? theme.accent_live : theme.line;
  paint(p, arrows.left, arrow);
  paint(p, arrows.right, arrow);
}

}  // namespace

AreaHit hit_area(ImGuiContext& ui, const Painter& p, std::uint64_t key, const Rect& r, ImGuiMouseCursor cursor) {
  const Hit hit = interact(ui, p, key, r, true);
  // interact has just asked for the hand on hover, so another cursor must be set after it. Testing
  // held as well keeps that cursor during a drag that leaves the area.
  if ((hit.hovered || hit.held) && cursor != ImGuiMouseCursor_Hand) ImGui::SetMouseCursor(cursor);
  return {hit.hovered, hit.held, hit.clicked};
}

bool accent_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                   std::string_view label, ButtonVariant variant) {
  return variant_button(ui, p, theme, ui_id(id), r, label, variant);
}

bool pair_id_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id_a,
                    std::string_view id_b, const Rect& r, std::string_view label, bool outlined) {
  // The key comes from both ids, so rows that share one of them still get separate buttons and
  // fades.
  return variant_button(ui, p, theme, ui_id(id_a, id_b), r, label,
                        outlined ? ButtonVariant::secondary : ButtonVariant::primary);
}

bool text_id_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, std::int64_t index,
                    const Rect& r, std::string_view label, ButtonVariant variant) {
  // The index goes into the key, which keeps buttons under one shared id apart; a button whose
  // index changes takes over the fade of another.
  return variant_button(ui, p, theme, ui_id(id, index), r, label, variant);
}

bool pill_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, ImVec2 top_left,
                 std::string_view label, bool enabled) {
  constexpr float kSize = 12.16f;
  const std::uint64_t key = ui_id(id);
  // The width depends on the label, so the text is measured before the area can be tested or
  // painted.
  const Rect r = wg::pill_rect(top_left, label_width(p, label, kSize, kLabelSpacing));
  const Hit hit = interact(ui, p, key, r, enabled);
  const float t = hover_value(p, key, hit.hovered && enabled);
  if (enabled) {
    // Even at full hover the fill moves only 0.18 of the way to the text colour.
    paint_rect(p, r, mix_rgba(theme.accent_live, kTextColor, 0.18f * t));
    paint_centred(p, r, label, kSize, kLabelSpacing, theme.on_accent);
  } else {
    paint_rect(p, r, theme.line);
    paint_centred(p, r, label, kSize, kLabelSpacing, theme.muted);
  }
  return hit.clicked && enabled;
}

// Gives callers the width id_button will take, so its label size, spacing and padding must stay
// equal to those used there and in id_button_rect.
float button_w(const Painter& p, std::string_view label) {
  return label_width(p, label, kButtonLabelSize, kLabelSpacing) + wg::kButtonPad;
}

bool id_button(ImGuiContext& ui, const Painter& p, std::string_view id, ImVec2 top_left, std::string_view label,
               Color rest, Color hover, bool danger) {
  constexpr float kSize = kButtonLabelSize;
  const std::uint64_t key = ui_id(id);
  const Rect r = wg::id_button_rect(top_left, label_width(p, label, kSize, kLabelSpacing));
  const Hit hit = interact(ui, p, key, r, true);
  const float t = hover_value(p, key, hit.hovered);
  // With danger set, the hover argument is not used: the outline and the label both fade to the
  // danger colour.
  paint_rect_inner_outline(p, r, wg::kOutline, mix_rgba(rest, danger ? kDanger : hover, t));
  paint_centred(p, r, label, kSize, kLabelSpacing, danger ? mix_rgba(kTextColor, kDanger, t) : kTextColor);
  return hit.clicked;
}

// ---- [SECTION] Toggle and stepper ----

bool toggle_switch(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                   bool value, bool enabled) {
  const std::uint64_t key = ui_id(id);
  const Hit hit = interact(ui, p, key, r, enabled);
  const float t = hover_value(p, key, hit.hovered && enabled);
  paint_switch_frame(p, theme, r, t, enabled);
  // Only a switch that is both enabled and on has a bright label; off or disabled ones are muted.
  paint_centred(p, r, value ? "LIGADO" : "DESLIGADO", kSwitchSize, kSwitchSpacing,
                enabled && value ? kTextColor : theme.muted);
  // value came in as a copy, so a click is only reported and the caller has to flip its own
  // setting.
  return hit.clicked && enabled;
}

int stepper(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
            std::string_view label, bool enabled) {
  const std::uint64_t key = ui_id(id);
  const Hit hit = interact(ui, p, key, r, enabled);
  const float t = hover_value(p, key, hit.hovered && enabled);
  paint_switch_frame(p, theme, r, t, enabled);
  // The size search gets a function that measures the label at a trial size with the spacing it is
  // painted in, so a long label can be fitted to the width.
  const float size =
      wg::stepper_label_size(r.width(), [&](float s) { return label_width(p, label, s, kSwitchSpacing); });
  paint_centred(p, r, label, size, kSwitchSpacing, enabled ? kTextColor : theme.muted);
  if (!hit.clicked || !enabled) return 0;
  // The whole rectangle is one button; the pointer's position in the frame of the click decides
  // the direction, not the arrow shapes.
  return wg::stepper_direction(r, ui.IO.MousePos.x);
}

// ---- [SECTION] Segmented chooser ----

SegmentedChoice segmented_chooser(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, float x,
                                  float y, std::span<const std::string_view> labels, std::size_t selected, bool enabled,
                                  bool anchored_right) {
  std::vector<float> widths;
  widths.reserve(labels.size());
  // Measured with the size and spacing used for painting below, as the segments are built around
  // these widths.
  for (std::string_view l : labels) widths.push_back(label_width(p, l, kSegmentSize, kSegmentSpacing));
  const wg::SegmentLayout layout = wg::segment_layout(x, y, widths, anchored_right);
  SegmentedChoice out;
  out.width = layout.width;
  paint_rect_inner_outline(p, layout.outline, wg::kOutline, theme.line);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Rect& seg = layout.segments[i];
    const std::uint64_t key = ui_id(id, std::int64_t(i));
    const Hit hit = interact(ui, p, key, seg, enabled);
    const bool is_selected = i == selected;
    // The selected segment doesn't fade on hover, since its fill already marks it. A selected
    // index past the end simply marks no segment.
    const float t = hover_value(p, key, hit.hovered && enabled && !is_selected);
    if (is_selected) paint_rect(p, seg, theme.accent_live);
    const Color text = is_selected ? theme.on_accent : mix_rgba(theme.muted, kTextColor, t);
    paint_centred(p, seg, labels[i], kSegmentSize, kSegmentSpacing, text);
    // Only the first click of a frame is kept. A click on the segment already selected is reported
    // too, so callers must accept an unchanged index.
    if (hit.clicked && enabled && !out.clicked) {
      out.clicked = true;
      out.index = i;
    }
  }
  return out;
}

// ---- [SECTION] Dropdown ----

int dropdown(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
             std::string_view caption, std::string_view value) {
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 1.0f, theme.line);
  int clicked = 0;
  // The side, -1 or 1, serves three purposes: it places the square, keeps the two keys apart and
  // is the value returned, which leaves 0 for no click.
  for (int side : {-1, 1}) {
    const Rect square = wg::dropdown_square(r, side);
    const Hit hit = interact(ui, p, ui_id(id, side), square, true);
    paint(p, wg::dropdown_arrow(square, side), hit.hovered ? kTextColor : theme.accent_live);
    if (hit.clicked) clicked = side;
  }
  const float caption_w = label_width(p, caption, kCaptionSize, kCaptionSpacing);
  // A limit of one row makes a long value end with "…" instead of wrapping to a second line.
  const auto galley = p.type().layout(text_job(value, TextWeight::w800, kValueSize, kTextColor, kValueSpacing,
                                               wg::dropdown_value_wrap(r, caption_w), std::nullopt, 1));
  // Uses the width of the layout after any cut, so caption and value are centred by what is really
  // shown.
  const ImVec2 xs = wg::dropdown_text_x(r, caption_w, galley->size.x);
  const float cy = r.center().y;
  if (!caption.empty())
    paint_text(p, {xs.x, cy}, {Anchor::left, Anchor::vcenter}, caption, TextWeight::w800, kCaptionSize, theme.muted,
               kCaptionSpacing);
  // paint_galley takes a top-left corner, so half the layout's height is taken off to centre it;
  // the caption gets the same effect from its anchor.
  paint_galley(p, {xs.y, cy - galley->size.y / 2}, *galley);
  return clicked;
}

// ---- [SECTION] Text field ----

namespace {

// Passed to editor_callback through UserData. It lives on text_field's stack and borrows the
// caller's string, which is enough because the callback runs inside InputTextEx.
struct EditorHooks {
  std::string* text;
  std::size_t limit;
  std::size_t chars_before;
  TextFilter filter;
};

int editor_callback(ImGuiInputTextCallbackData* data) {
  auto* hooks = static_cast<EditorHooks*>(data->UserData);
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackResize:
      // The caller's string is the editor's buffer.
      hooks->text->resize(std::size_t(data->BufTextLen));
      // Resizing can move the string's storage, so the editor must be given the new address or it
      // would write to freed memory.
      data->Buf = hooks->text->data();
      break;
    case ImGuiInputTextFlags_CallbackCharFilter:
      // Only ASCII letters change: "a" becomes "A", while "ç" passes as typed.
      if (hooks->filter == TextFilter::upper && data->EventChar >= 'a' && data->EventChar <= 'z')
        data->EventChar = ImWchar(data->EventChar - 'a' + 'A');
      // For this event a result of 1 drops the character and 0 keeps it.
      return text_filter_accepts(hooks->filter, char32_t(data->EventChar)) ? 0 : 1;
    case ImGuiInputTextFlags_CallbackEdit: {
      // Runs after the edit has been applied, so pasted text is measured whole rather than
      // character by character.
      const TextCut cut = over_limit_cut({data->Buf, std::size_t(data->BufTextLen)}, std::size_t(data->CursorPos),
                                         hooks->limit, hooks->chars_before);
      // The tail goes first: deleting the earlier bytes before it would shift the text and make
      // tail_at point too far.
      if (cut.tail_bytes > 0) data->DeleteChars(int(cut.tail_at), int(cut.tail_bytes));
      if (cut.bytes > 0) data->DeleteChars(int(cut.at), int(cut.bytes));
      break;
    }
    default: break;
  }
  return 0;
}

}  // namespace

TextFieldResponse text_field(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                             float inset, std::string& text, std::size_t char_limit, bool multi_line,
                             std::string_view hint, TextFilter filter) {
  TextFieldResponse out;
  ImGuiWindow* window = host_window(ui);
  if (!window) return out;
  paint_rect(p, r, theme.panel_dark);
  const Rect inner = wg::text_field_inner(r, inset);

  // The editor's own label is the same in every field, so the field's id must be on the stack to
  // tell them apart. GetID below has to run inside this scope to give the id InputTextEx will use.
  ImGui::PushID(key_pointer(ui_id(id)));
  const ImGuiID editor = window->GetID("##editor");
  const ImGuiInputTextState* state = ImGui::GetInputTextState(editor);
  // The length before this frame's input, which over_limit_cut needs to recognise a text that was
  // already too long. While the editor is active its own state holds the current length; otherwise
  // the caller's string is counted.
  EditorHooks hooks{&text, char_limit,
                    ui.ActiveId == editor && state ? std::size_t(state->CurLenW) : code_point_count(text), filter};
  // A string_view need not end with a zero byte, so the hint is copied to have one for the C
  // interface.
  const std::string hint_text(hint);

  if (!inner.empty() && !inner.intersect(p.clip()).empty()) {
    // The editor draws on the painter's layer, inside its clip.
    p.canvas().select(p.layer());
    ImGui::PushClipRect(p.clip().min, p.clip().max, true);
    // Centres a single line through the frame's padding: an inner height of 20 with a font of 14
    // gives 3 above. The lower bound of 0 covers a font taller than the field.
    const float pad_y = multi_line ? 0.0f : std::max(0.0f, (inner.height() - ImGui::GetFontSize()) / 2);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, pad_y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // Colours as the painter adds them (faded with it, premultiplied).
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, p.tint(kTextColor).packed());
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, p.tint(theme.muted).packed());  // the hint
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, p.tint(fade_color(theme.accent_live, 0.35f)).packed());
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;
    if (filter != TextFilter::any) flags |= ImGuiInputTextFlags_CallbackCharFilter;
    if (multi_line) flags |= ImGuiInputTextFlags_Multiline;
    ImGui::SetCursorScreenPos(inner.min);
    {
      // The inner block ends the gate right after the editor, so the rest of the function sees the
      // real hovered window.
      HoverGate gate(ui, p);
      // The buffer size includes the ending zero byte, hence capacity plus one. A text that
      // outgrows it goes through the resize event of the callback.
      out.changed = ImGui::InputTextEx("##editor", hint_text.empty() ? nullptr : hint_text.c_str(), text.data(),
                                       int(text.capacity()) + 1, ImVec2(inner.width(), inner.height()), flags,
                                       editor_callback, &hooks);
    }
    // These counts must match the four colours and two style variables pushed above; a mismatch
    // would leak styles into whatever is drawn next.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGui::PopClipRect();
  }
  ImGui::PopID();

  // Read after the editor has run, so a click or key that changes the focus shows in this frame's
  // result and outline.
  out.has_focus = ui.ActiveId == editor;
  // True for a single frame, the one in which the editor stops being the active item.
  out.lost_focus = !out.has_focus && ui.ActiveIdPreviousFrame == editor;
  paint_rect_inner_outline(p, r, wg::kOutline, out.has_focus ? theme.accent_live : theme.line);
  return out;
}

// ---- [SECTION] Click area ----

// ---- [SECTION] Button row ----

namespace {

std::vector<float> row_label_widths(const Painter& p, std::span<const RowButton> buttons) {
  std::vector<float> widths;
  widths.reserve(buttons.size());
  for (const RowButton& b : buttons) widths.push_back(label_width(p, b.label, kButtonLabelSize, kLabelSpacing));
  return widths;
}

}  // namespace

RowChoice button_row(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, float right_x,
                     float y, float height, std::span<const RowButton> buttons) {
  const std::vector<Rect> rects = wg::button_row_layout(right_x, y, height, row_label_widths(p, buttons));
  RowChoice out;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The button call stands left of the && on purpose: every button must be painted and get its
    // input even after an earlier one was clicked.
    if (text_id_button(ui, p, theme, id, std::int64_t(i), rects[i], buttons[i].label, buttons[i].variant) &&
        !out.clicked) {
      out = {true, i};
    }
  }
  return out;
}

float button_row_left(const Painter& p, float right_x, std::span<const RowButton> buttons) {
  // Only the x positions matter here, so y and height are 0. The first button is the leftmost; an
  // empty row gives right_x itself.
  const std::vector<Rect> rects = wg::button_row_layout(right_x, 0, 0, row_label_widths(p, buttons));
  return rects.empty() ? right_x : rects.front().min.x;
}

// ---- [SECTION] Colour picker ----

namespace {

constexpr Color kMarkEdge{0, 0, 0, 140};
constexpr Color kMarkShadow{0, 0, 0, 128};
constexpr Color kWhite{255, 255, 255, 255};

// The share of the way along a side, held to 0..1 so that a drag past either end stays at that
// end. For a side of 200 from 100, a pointer at 150 gives 0.25. length must be above 0.
float along(float at, float from, float length) { return std::clamp((at - from) / length, 0.0f, 1.0f); }

void paint_square_marks(const Painter& p, const ColourPickerLayout& l, const Hsv& hsv, Color c) {
  // Saturation grows to the right and value grows upwards, hence 1 - v for a y that grows
  // downwards. colour_picker reads the pointer by the inverse of this.
  const ImVec2 m{l.square.min.x + l.square.width() * hsv.s, l.square.min.y + l.square.height() * (1 - hsv.v)};
  const Rect mark{{m.x - 11, m.y - 11}, {m.x + 11, m.y + 11}};
  paint_drop_shadow(p, mark, 2, 6, 0, kMarkShadow);
  paint_rect(p, mark, c);
  paint_rect_inner_outline(p, mark, 3, kWhite);
  paint_rect_inner_outline(p, mark.expand(1), 1, kMarkEdge);
  // Hue runs down the bar: 180 puts the bracket at half its height.
  const float hy = l.hue_bar.min.y + l.hue_bar.height() * hsv.h / 360;
  const Rect bracket{{l.hue_bar.min.x - 7, hy - 8}, {l.hue_bar.max.x + 7, hy + 8}};
  paint_rect_inner_outline(p, bracket, 3, kWhite);
  paint_rect_inner_outline(p, bracket.expand(1), 1, kMarkEdge);
}

void paint_ring_marks(const Painter& p, const ColourPickerLayout& l, const Hsv& hsv, Color c) {
  constexpr int kSegments = 24;
  const ImVec2 m{l.square.min.x + l.square.width() * hsv.s, l.square.min.y + l.square.height() * (1 - hsv.v)};
  {
    // The block limits the draw object to the three circles, before the outlines below are painted
    // through the painter.
    Painter::Draw d(p);
    d->AddCircleFilled(m, 6.5f, p.tint(c).packed(), kSegments);
    d->AddCircle(m, 6.5f, p.tint(kWhite).packed(), kSegments, 2);
    d->AddCircle(m, 8, p.tint(kMarkEdge).packed(), kSegments, 1);
  }
  const float hy = l.hue_bar.min.y + l.hue_bar.height() * hsv.h / 360;
  // The band spans the width of the hit area rather than that of the bar, 3 points above and below
  // the hue's position.
  const Rect band{{l.hue_hit.min.x, hy - 3}, {l.hue_hit.max.x, hy + 3}};
  paint_rect_inner_outline(p, band, 2, kWhite);
  paint_rect_inner_outline(p, band.expand(1), 1, kMarkEdge);
}

}  // namespace

bool colour_picker(ImGuiContext& ui, const Painter& p, const ColourPickerLayout& l, Hsv& hsv) {
  constexpr float kHueTop = 359.9f;  // the bar's foot stays red without wrapping to 0
  const ImVec2 mouse = p.canvas().mouse();
  bool dragged = false;
  // Input is handled before anything is painted, so the gradients and marks already show the
  // colour chosen in this frame.
  const AreaHit square = hit_area(ui, p, l.square_key, l.square, ImGuiMouseCursor_Arrow);
  if (square.hovered || square.held) p.canvas().want_crosshair();
  // held outlasts the hover, so a drag goes on outside the square and along pins it to the nearest
  // edge.
  if (square.held) {
    hsv.s = along(mouse.x, l.square.min.x, l.square.width());
    hsv.v = 1 - along(mouse.y, l.square.min.y, l.square.height());
    dragged = true;
  }
  // The press is taken on hue_hit but measured on hue_bar. A quarter of the way down gives 0.25 ×
  // 359.9, about 90; pointers beyond the bar's ends give the end values.
  if (hit_area(ui, p, l.hue_key, l.hue_hit, ImGuiMouseCursor_ResizeNS).held) {
    hsv.h = along(mouse.y, l.hue_bar.min.y, l.hue_bar.height()) * kHueTop;
    dragged = true;
  }

  // Two layers make the square: white to the pure hue from left to right, then clear to black from
  // top to bottom. The black must come second, as it darkens what lies under it.
  const GradientStop across[] = {{0, kWhite}, {1, hsv_to_color(hsv.h, 1, 1)}};
  const GradientStop down[] = {{0, Color{0, 0, 0, 0}}, {1, Color{0, 0, 0, 255}}};
  paint_gradient_rect(p, l.square, false, across);
  paint_gradient_rect(p, l.square, true, down);
  if (l.frame_colour.a > 0) paint_rect_inner_outline(p, l.frame, 1, l.frame_colour);
  // Seven stops, 60 degrees apart, cover the circle; i % 6 makes the last one red again like the
  // first.
  std::array<GradientStop, 7> hues;
  for (std::size_t i = 0; i < hues.size(); ++i)
    hues[i] = {float(i) / 6, hsv_to_color(float(i % 6) * 60, 1, 1)};
  paint_gradient_rect(p, l.hue_bar, true, hues);

  const Color c = hsv_to_color(hsv.h, hsv.s, hsv.v);
  if (l.marks == PickerMarks::square)
    paint_square_marks(p, l, hsv, c);
  else
    paint_ring_marks(p, l, hsv, c);
  return dragged;
}

HexEdit hex_field(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, const Rect& r,
                  HexField& field, std::string_view hint, TextFilter filter) {
  constexpr std::size_t kChars = 7;  // "#RRGGBB"
  const TextFieldResponse typed = text_field(ui, p, theme, id, r, 0, field.text, kChars, false, hint, filter);
  field.focused = typed.has_focus;
  HexEdit out;
  if (typed.changed) {
    out.edited = true;
    // Each edit is parsed afresh, so a half-typed value yields no colour and marks the field
    // invalid until it is complete.
    out.colour = parse_hex_strict(field.text);
    field.invalid = !out.colour;
  }
  if (typed.lost_focus) {
    out.left = true;
    // Leaving clears the red mark even if the text is still wrong. It follows the edit check, so
    // it wins when both happen in one frame.
    field.invalid = false;
  }
  // Painted after text_field so that it covers the outline drawn there.
  if (field.invalid) paint_rect_inner_outline(p, r, wg::kOutline, kDanger);
  return out;
}

// ---- [SECTION] Link ----

bool text_link(ImGuiContext& ui, const Painter& p, std::string_view id, ImVec2 at, Anchor anchor,
               std::string_view text, float size, Color rest, Color hover) {
  const std::uint64_t key = ui_id(id);
  const ImVec2 extent = p.type().layout_line(text, {TextWeight::w600, size, rest, 0, std::nullopt, VAlign::bottom})->size;
  // The area is built from the laid-out size, and the text is then painted at its corner with the
  // default left and top anchor, so the text and the clickable area coincide.
  const Rect r = anchor_rect(at, anchor, extent);
  const Hit hit = interact(ui, p, key, r, true);
  paint_text(p, r.min, {}, text, TextWeight::w600, size, hit.hovered ? hover : rest, 0);
  // The underline is the lowest point of the text's own rectangle, so hovering doesn't make the
  // link any taller.
  if (hit.hovered) paint_rect(p, {{r.min.x, r.max.y - 1}, {r.max.x, r.max.y}}, hover);
  return hit.clicked;
}

}  // namespace tl

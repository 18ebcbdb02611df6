#pragma once
// The painter and the frame it paints into: three layers (normal,
// foreground, top-most) drawn in that order, clipping that also bounds
// hit-testing, an opacity that fades everything a painter adds, input claims
// of overlays (a point claimed by a higher layer reaches no lower one), the
// per-id animation store and the premultiplied render step. Window thread.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/text.h"

struct ImDrawData;

namespace tl {

enum class Layer : std::uint8_t { normal = 0, foreground = 1, top = 2 };
inline constexpr int kLayers = 3;

enum class Easing : std::uint8_t { linear, cubic_out };
// p in 0..1 along the curve; cubic_out is 1 + (p − 1)³.
float ease(Easing e, float p);

// Values that follow a flag over a duration, keyed by id. A value starts at
// its flag's end the first time it is asked for.
class Animations {
public:
  float animate(std::uint64_t id, bool on, float duration_s, Easing easing, double now);
  // A value gliding linearly to target over duration_s from where it stood
  // when the target last changed; the first call gives the target itself.
  float approach(std::uint64_t id, float target, float duration_s, double now);
  // Whether a value moved in this frame (the caller asks for another).
  bool busy() const { return busy_; }
  void begin_frame() { busy_ = false; }

private:
  struct Value {
    float progress = 0;
    double at = 0;
  };
  std::unordered_map<std::uint64_t, Value> values_;
  struct Glide {
    float from = 0, target = 0;
    double since = 0;
  };
  std::unordered_map<std::uint64_t, Glide> glides_;
  bool busy_ = false;
};

// Ids from the words that name a place ("nav" and 3), never from pointers.
std::uint64_t ui_id(std::string_view key);
std::uint64_t ui_id(std::string_view key, std::int64_t index);
std::uint64_t ui_id(std::string_view a, std::string_view b);
std::uint64_t ui_id(std::uint64_t id, std::string_view suffix);

class Painter;

class Canvas {
public:
  explicit Canvas(Fonts& fonts) : fonts_(fonts), type_(fonts) {}

  // Splits the draw list into one channel per layer; screen is the window.
  void begin_frame(ImDrawList* list, Rect screen, double now, ImVec2 mouse);
  // Merges the layers in order and lets glyphs made this frame reach the GPU.
  void end_frame();

  Painter painter(Layer layer);
  Fonts& fonts() { return fonts_; }
  Typesetter& type() { return type_; }
  Animations& animations() { return animations_; }
  double now() const { return now_; }
  ImVec2 mouse() const { return mouse_; }
  const Rect& screen() const { return screen_; }

  // An overlay takes the input of r from every lower layer, from this frame on
  // (and, for what was drawn before it in a frame, from the next).
  void claim_input(Layer layer, Rect r);
  bool input_reaches(Layer layer, ImVec2 p) const;

  // The draw list with the layer's channel selected.
  ImDrawList* select(Layer layer);

  // A crosshair pointer for this frame. Dear ImGui has no such cursor, so the
  // window loop reads this at the frame's end and sets the system's own.
  void want_crosshair() { crosshair_ = true; }
  bool crosshair_wanted() const { return crosshair_; }

private:
  Fonts& fonts_;
  Typesetter type_;
  Animations animations_;
  ImDrawList* list_ = nullptr;
  ImDrawListSplitter splitter_;
  Rect screen_;
  double now_ = 0;
  ImVec2 mouse_{-1e30f, -1e30f};
  bool crosshair_ = false;
  struct Claim {
    Layer layer;
    Rect rect;
  };
  std::vector<Claim> claims_, last_claims_;
};

class Painter {
public:
  Painter(Canvas& canvas, Layer layer, Rect clip, float opacity = 1.0f)
      : canvas_(&canvas), layer_(layer), clip_(clip), opacity_(opacity) {}

  Canvas& canvas() const { return *canvas_; }
  Typesetter& type() const { return canvas_->type(); }
  Layer layer() const { return layer_; }
  const Rect& clip() const { return clip_; }
  float opacity() const { return opacity_; }

  Painter with_clip(Rect r) const { return Painter(*canvas_, layer_, clip_.intersect(r), opacity_); }
  Painter with_opacity(float f) const { return Painter(*canvas_, layer_, clip_, opacity_ * f); }
  Painter on_layer(Layer l) const { return Painter(*canvas_, l, clip_, opacity_); }

  // A colour as this painter adds it.
  Color tint(Color c) const { return opacity_ >= 1.0f ? c : fade_color(c, opacity_); }
  // Whether a point is inside the clip and no higher layer has claimed it.
  bool hits(ImVec2 p) const { return clip_.contains(p) && canvas_->input_reaches(layer_, p); }
  bool hovered(const Rect& r) const { return r.contains(canvas_->mouse()) && hits(canvas_->mouse()); }

  // For the time of a scope, the layer's draw list clipped to the painter.
  class Draw {
  public:
    // clip false: the caller knows its shapes lie inside the clip.
    explicit Draw(const Painter& p, bool clip = true);
    ~Draw() {
      if (clipped_) list_->PopClipRect();
    }
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;
    ImDrawList* operator->() const { return list_; }
    ImDrawList* list() const { return list_; }

  private:
    ImDrawList* list_;
    bool clipped_;
  };
  bool visible() const { return opacity_ > 0.0f && !clip_.empty(); }

private:
  Canvas* canvas_;
  Layer layer_;
  Rect clip_;
  float opacity_;
};

// Between ImGui::Render() and the renderer: the frame is drawn premultiplied.
// Blending becomes (ONE, ONE_MINUS_SRC_ALPHA) for the whole draw data, and
// vertices of alpha 0 (Dear ImGui's anti-aliasing fringes keep their colour)
// become transparent black, so fringes fade instead of glowing.
void prepare_premultiplied(ImDrawData* draw_data);

// Dear ImGui's own style colours, premultiplied (its text editor draws with them).
void premultiply_style(ImGuiStyle& style);

}  // namespace tl

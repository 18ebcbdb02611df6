/*
 * Holds a frame's drawing state and turns it into ordered draw data. begin_frame splits the
 * ImDrawList into one channel per layer, Draw selects a painter's channel, and end_frame merges
 * them, so painting belongs between the two calls. Claims and animation values outlast the frame,
 * which lets overlays block input below them and values move on by elapsed time.
 * prepare_premultiplied then adapts the finished draw data to premultiplied blending.
 */
#include "gfx/painter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "gfx/texture.h"

namespace tl {

float ease(Easing e, float p) {
  p = std::clamp(p, 0.0f, 1.0f);
  switch (e) {
    case Easing::linear: return p;
    case Easing::cubic_out: {
      float q = p - 1.0f;
      return q * q * q + 1.0f;
    }
  }
  return p;
}

// Progress moves by elapsed time over duration: 0.05 s of 0.2 s adds 0.25, and a flag flipped
// midway turns back from where it stands. The stored progress stays linear; easing shapes just the
// result.
float Animations::animate(std::uint64_t id, bool on, float duration_s, Easing easing, double now) {
  float target = on ? 1.0f : 0.0f;
  auto [it, fresh] = values_.try_emplace(id, Value{target, now});
  Value& v = it->second;
  if (!fresh && v.progress != target) {
    float step = duration_s > 0.0f ? float(std::max(0.0, now - v.at)) / duration_s : 1.0f;
    v.progress = on ? std::min(1.0f, v.progress + step) : std::max(0.0f, v.progress - step);
    if (v.progress != target) busy_ = true;
  }
  // Stamped at rest too, or the first step after a flip would count the whole idle time.
  v.at = now;
  return ease(easing, v.progress);
}

float Animations::approach(std::uint64_t id, float target, float duration_s, double now) {
  auto [it, fresh] = glides_.try_emplace(id, Glide{target, target, now});
  Glide& g = it->second;
  const double t = duration_s > 0 ? std::clamp((now - g.since) / duration_s, 0.0, 1.0) : 1.0;
  const float current = g.from + (g.target - g.from) * float(t);
  if (!fresh && target != g.target) {
    // The new glide starts at the value shown now: 0 to 100 retargeted halfway goes on from 50
    // without a jump.
    g = Glide{current, target, now};
    busy_ = true;
    return current;
  }
  if (t < 1.0) busy_ = true;
  return current;
}

namespace {
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  // splitmix64 finaliser over the combination.
  std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t hash_text(std::string_view s) { return std::hash<std::string_view>{}(s); }
}  // namespace

// The constants 1 to 4 keep the overloads' ids apart for the same words.
std::uint64_t ui_id(std::string_view key) { return mix(hash_text(key), 1); }
std::uint64_t ui_id(std::string_view key, std::int64_t index) { return mix(mix(hash_text(key), 2), std::uint64_t(index)); }
std::uint64_t ui_id(std::string_view a, std::string_view b) { return mix(mix(hash_text(a), 3), hash_text(b)); }
std::uint64_t ui_id(std::uint64_t id, std::string_view suffix) { return mix(mix(id, 4), hash_text(suffix)); }

void Canvas::begin_frame(ImDrawList* list, Rect screen, double now, ImVec2 mouse) {
  list_ = list;
  screen_ = screen;
  now_ = now;
  mouse_ = mouse;
  crosshair_ = false;
  last_claims_.swap(claims_);
  claims_.clear();
  animations_.begin_frame();
  splitter_.Split(list_, kLayers);
  splitter_.SetCurrentChannel(list_, 0);
}

void Canvas::end_frame() {
  if (list_) {
    splitter_.Merge(list_);
    list_ = nullptr;
  }
  type_.end_frame();
  fonts_.upload();
}

Painter Canvas::painter(Layer layer) { return Painter(*this, layer, screen_); }

ImDrawList* Canvas::select(Layer layer) {
  splitter_.SetCurrentChannel(list_, int(layer));
  return list_;
}

void Canvas::claim_input(Layer layer, Rect r) { claims_.push_back({layer, r}); }

// Last frame's claims count too, because a lower layer may ask before the overlay has claimed in
// this frame. A closed overlay therefore blocks for one frame more.
bool Canvas::input_reaches(Layer layer, ImVec2 p) const {
  for (const auto* claims : {&claims_, &last_claims_})
    for (const Claim& c : *claims)
      if (c.layer > layer && c.rect.contains(p)) return false;
  return true;
}

Painter::Draw::Draw(const Painter& p, bool clip) : list_(p.canvas().select(p.layer())), clipped_(clip) {
  if (clipped_) list_->PushClipRect(p.clip().min, p.clip().max, false);
}

namespace {
void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) { set_premultiplied_blend(); }
}  // namespace

void prepare_premultiplied(ImDrawData* draw_data) {
  if (!draw_data || draw_data->CmdListsCount == 0) return;
  for (int n = 0; n < draw_data->CmdListsCount; ++n) {
    ImDrawList* list = draw_data->CmdLists[n];
    for (ImDrawVert& v : list->VtxBuffer)
      if ((v.col & IM_COL32_A_MASK) == 0) v.col = 0;
  }
  ImDrawList* first = draw_data->CmdLists[0];
  if (first->CmdBuffer.empty()) return;
  // The copy keeps the first command's clip and texture; with ElemCount 0 it draws nothing and
  // just runs the callback ahead of the rest.
  ImDrawCmd cmd = first->CmdBuffer.front();
  cmd.ElemCount = 0;
  cmd.IdxOffset = 0;
  cmd.VtxOffset = 0;
  cmd.UserCallback = premultiplied_blend;
  cmd.UserCallbackData = nullptr;
  first->CmdBuffer.insert(first->CmdBuffer.begin(), cmd);
}

// Run once per set of colours: red 1 at alpha 0.5 becomes 0.5, and a second pass would make it
// 0.25.
void premultiply_style(ImGuiStyle& style) {
  for (ImVec4& c : style.Colors) {
    c.x *= c.w;
    c.y *= c.w;
    c.z *= c.w;
  }
}

}  // namespace tl

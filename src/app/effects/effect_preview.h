#pragma once
// The effect editor's left panel: the three moves side by side, each playing
// the game's own effect animation tinted with the move's colour, at its
// opacity, size and speed. The animations come from the effect-sprite
// renderer (asked for every frame); until they are there simple cloud
// shapes stand in. Tinted frames are kept as textures, at most 96.
//
//   per drawn frame, each clip   hold > 0: count down, back to frame 0 at 0
//                                else accum += speed/100; a whole step moves a frame;
//                                past the last frame: stay on it for 14 frames
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/frame/page_area.h"
#include "app/page_blocks.h"
#include "gfx/theme.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
class Painter;

inline constexpr std::size_t kEffectTextureCacheMax = 96;
inline constexpr std::int32_t kEffectClipHold = 14;  // drawn frames on the last picture

// Panel geometry (window points, unscrolled y relative to the panel top):
// the panel from the column's left edge, the box 12 inside it split into
// three columns, a clip's longer side 4 short of its column's edges.
namespace effect_preview {
inline constexpr float kLeft = page_area::kColumnLeft, kRight = 454, kBoxInset = 12;
inline constexpr float kBoxLeft = kLeft + kBoxInset, kBoxRight = kRight - kBoxInset;  // 234, 442
inline constexpr float kBoxTop = 40, kBoxBottom = 160;
inline constexpr float kFloor = 140;  // floor line below the panel top
inline constexpr float kColumnWidth = (kBoxRight - kBoxLeft) / 3;  // 69.33
inline constexpr float kSpriteMargin = 4;
inline constexpr float kSpriteSide = kColumnWidth - 2 * kSpriteMargin;  // a clip's longer side at 100 %
inline constexpr std::uint32_t kBox = 0x16233A, kFloorColour = 0x2C3F61;
}  // namespace effect_preview

// The animation tick of a frame time: t · 30, 0 for negative times.
std::uint32_t effect_tick(double t);

// One drawn frame of one clip of n frames at speed percent.
void advance_preview_clip(std::uint64_t& frame, std::int32_t& hold, float& accum, std::uint32_t speed, std::size_t n);

// The frame's straight-alpha pixels tinted (channel · tint / 255 when a tint
// is given) and their alpha × alpha_percent / 100, capped at 255.
std::vector<std::uint8_t> tint_effect_frame(std::span<const std::uint8_t> rgba, std::optional<std::uint32_t> tint,
                                            std::uint32_t alpha_percent);


// The cached texture of the key, else one made by `make` and inserted after
// the least recently used entry went (when the cache is full). The hit or
// the new entry gets last_use = now.
TextureId effect_frame_texture(std::map<EffectTextureKey, EffectTexture>& cache, const EffectTextureKey& key,
                               double now, const std::function<TextureId()>& make);

// The panel (222..454 × y0..y0 + H) and the preview of the App's settings.
// Window thread; asks for the repaints the animation needs.
void draw_effect_preview(App& app, Gui& gui, ImGuiContext& ui, const Painter& p, const Theme& theme, float y0, float h,
                         double t);

}  // namespace tl

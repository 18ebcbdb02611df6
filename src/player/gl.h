#pragma once
// The clip picture on screen: the player hands decoded pictures to the
// window's one frame slot, and a Dear ImGui draw callback paints the slot's
// picture into a rectangle with a YUV to RGB shader (BT.709, limited range).
//
// The slot's lock is held by the player to replace or clear the picture and
// by the paint callback while it uploads and draws. The GL objects are made
// on first use, on the window thread, and live as long as the slot.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "player/decode.h"

struct ImDrawList;

namespace tl {

struct PlayerFrameSlot {
  std::mutex mu;
  std::shared_ptr<const YuvFrame> frame;  // the picture on screen
  std::uint64_t counter = 0;              // +1 whenever frame is replaced or cleared

  // Painter, window thread only (under mu).
  struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  } paint_rect;  // screen coordinates of this frame's picture
  unsigned program = 0, vertex_buffer = 0, vertex_array = 0;
  unsigned textures[3] = {0, 0, 0};
  std::uint64_t uploaded_counter = ~std::uint64_t(0);
  std::uint32_t uploaded_width = 0, uploaded_height = 0;
  enum class Interface { NotSetUp, Old, New } interface = Interface::NotSetUp;
  bool failed = false;
};

// Drops the picture. Any thread.
void clear_video_frame(PlayerFrameSlot& slot);
// Puts a picture on screen. Any thread.
void show_video_frame(PlayerFrameSlot& slot, std::shared_ptr<const YuvFrame> frame);
bool slot_has_frame(PlayerFrameSlot& slot);

// "#version 300 es", "#version 100", "#version 140" or "#version 120" for a
// context's GL_SHADING_LANGUAGE_VERSION text; new_interface: in/out variables.
struct ShaderVersion {
  const char* line;
  bool new_interface;
};
ShaderVersion shader_version_for(const std::string& shading_language_version);

// Registers the painting of the slot's picture into (x0, y0)-(x1, y1) (screen
// coordinates) on the draw list, then restores the GUI's render state.
// Window thread, while building a frame; the slot must outlive the frame.
void add_clip_frame_paint(ImDrawList* draw, PlayerFrameSlot& slot, float x0, float y0, float x1, float y1);

}  // namespace tl

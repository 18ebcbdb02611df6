#pragma once
// The clips page (page 3): the engine's clip settings, the export queue, and
// one card per video of the videos folder with ASSISTIR, the cut editor,
// RENOMEAR, COPIAR and APAGAR. The library is read on the window thread at
// most every 3 s (and at once after an action that changed files).
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clips/library.h"
#include "clips/settings.h"
#include "gfx/texture.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;

struct ClipsPageState {
  std::vector<ClipEntry> clip_entries;
  std::vector<QueueItem> export_queue;
  std::optional<ClipSettings> clip_settings;  // empty until read; ATUALIZAR empties it
  std::optional<std::filesystem::path> editor_clip;  // the card whose cut editor is open
  double editor_start = 0, editor_end = 0;
  std::size_t editor_target = 1;
  std::optional<std::filesystem::path> rename_clip;
  std::string rename_text;
  bool rename_focused = false;  // the rename field held the keyboard last frame
  std::optional<std::filesystem::path> delete_armed;
  std::map<std::filesystem::path, std::optional<TextureId>> thumbnail_cache;  // none: could not be decoded
  double last_scan = 0;  // 0: scan on the next frame
  bool clip_hooks_done = false;
};

float clips_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

// The settings panel's height for its settings: 198 + 18 per hint line.
struct HintLine {
  const char* text;
  bool highlighted;
};
std::vector<HintLine> clip_settings_hint(const ClipSettings& s);

// The content height the page area scrolls by, from the bottom of the page's
// lowest element in window coordinates: 40 below it at the largest scroll.
float clips_content_height(float bottom);

}  // namespace tl

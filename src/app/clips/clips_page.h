#pragma once
// The clips page (page 3): the engine's clip settings, the export queue, and
// one card per video of the videos folder with ASSISTIR, the cut editor,
// RENOMEAR, COPIAR and APAGAR. The library is read on a worker at most every
// 3 s (and at once after an action that changed files) and handed to the
// window thread; a frame lays out and paints only the cards in view.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "clips/library.h"
#include "clips/settings.h"
#include "gfx/texture.h"
#include "records/engine_records.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;

// One library read: what a scan hands from its worker to the window thread.
struct ClipLibraryRead {
  std::vector<ClipEntry> entries;
  std::vector<QueueItem> queue;
  std::optional<ClipSettings> settings;  // read only when the page had none
};
struct ClipScanSlot {
  std::mutex mutex;
  std::optional<ClipLibraryRead> done;  // written once by the worker
};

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
  std::shared_ptr<ClipScanSlot> scan;  // the scan running on its worker, if any
  bool library_read = false;           // a scan has been handed over: the list (or its empty state) is shown
  bool clip_hooks_done = false;
};

// What the player asked for on the clips page in one frame; row is the
// card's index in clip_entries.
namespace clips_action {
struct ChangeSettings { ClipSettings settings; };  // a control of the settings panel
struct OpenFolder {};                              // ABRIR PASTA
struct Refresh { bool settings; };                 // ATUALIZAR; the panel's also reads the settings again
struct Watch { std::size_t row; };                 // ASSISTIR
struct ToggleEditor { std::size_t row; };          // CORTAR / EXPORTAR or FECHAR
struct QueueExport { std::size_t row; };           // CRIAR VÍDEO with the editor's cut
struct StartRename { std::size_t row; };           // RENOMEAR
struct Rename { std::size_t row; };                // Enter in the rename field
struct CancelRename {};                            // Escape in the rename field
struct Copy { std::size_t row; };                  // COPIAR
struct Delete { std::size_t row; };                // APAGAR arms, APAGAR MESMO? deletes
}  // namespace clips_action
using ClipsAction =
    std::variant<clips_action::ChangeSettings, clips_action::OpenFolder, clips_action::Refresh, clips_action::Watch,
                 clips_action::ToggleEditor, clips_action::QueueExport, clips_action::StartRename,
                 clips_action::Rename, clips_action::CancelRename, clips_action::Copy, clips_action::Delete>;

// The page: scans when due, draws, then applies what was clicked. A page
// function of the page area (page_area.h).
float clips_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

// Acts on one action: saves the settings, queues the export, renames,
// copies, deletes (toasting the outcome), opens the player or the folder.
// engine is the page's engine, whose storage holds the clips' index. Window thread.
void apply_clips_action(App& app, const std::optional<EngineInstall>& engine, double now, const ClipsAction& action);

// The settings panel's height for its settings: 198 + 18 per hint line.
struct HintLine {
  const char* text;
  bool highlighted;
};
std::vector<HintLine> clip_settings_hint(const ClipSettings& s);

// The cards a frame lays out: rows [first, end) of count cards from page y
// top (130 high, 244 for the one whose cut editor is open, 10 apart) that
// reach into the shown page y range shown_top..shown_bottom. Empty for none.
struct CardRange {
  std::size_t first = 0, end = 0;
  bool operator==(const CardRange&) const = default;
};
CardRange cards_in_view(std::size_t count, std::optional<std::size_t> editing, float top, float shown_top,
                        float shown_bottom);

// The content height the page area scrolls by, from the bottom of the page's
// lowest element in window coordinates: 40 below it at the largest scroll.
float clips_content_height(float bottom);

}  // namespace tl

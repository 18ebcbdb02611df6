#pragma once
// The frame's copy of the WorkState fields the window shows, and the one
// exchange per frame that makes it: copy out, take the one-shot mailboxes.
// The exchange runs under the lock and does nothing else: no drawing, no
// file written (the caller saves after unlocking).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "records/work_state.h"

namespace tl {

struct WorkSnapshot {
  std::optional<std::uint64_t> builder_disk_usage;
  ServerStatus server_status;
  BuildProgress build_progress;
  std::optional<GameInstall> selected_install;  // selected_game_install for want_steam
  std::optional<LaunchProgress> launch;
  std::optional<ClassicLaunchQuestion> classic_launch;
  std::optional<ModalMessage> modal_message;
  std::optional<EngineInstall> engine_info;
  std::optional<std::string> offered_version;
  GameFileState game_file;
  std::optional<UpdateStatus> update_status;
  ReleaseList changelog = std::make_shared<const std::vector<Release>>();  // shared, not copied
  ReleaseList upcoming = std::make_shared<const std::vector<Release>>();
  std::uint64_t startup_phase = 0;
  bool installs_known = false;
  bool maintenance_busy = false;
  bool startup_done = false;
  // Derived during the copy.
  bool has_steam_install = false;
  bool has_ubisoft_install = false;
  bool game_file_ready = false;  // the launcher's patched file, or an original a pack knows
};

// What one exchange hands the frame.
struct FrameExchange {
  WorkSnapshot snapshot;
  std::optional<std::string> notice;  // taken: a toast for this frame
  std::optional<bool> renderer_used;  // taken: save engine_renderer ("dx11" for true)
  std::vector<std::pair<std::string, std::string>> settings_changes;  // taken: set in order, then save
};

// Copies the snapshot and takes notice, renderer_used and the settings
// changes, leaving none.
// Call with the lock held.
FrameExchange exchange_work_state(WorkState& work, bool want_steam);

// The settings changes a frame took, applied in order to the window's list;
// true when there were any (the caller then saves the list).
bool apply_settings_changes(Settings& settings, std::vector<std::pair<std::string, std::string>> changes);

// TAMBERLUNE_DEMO_UPD: the update card shown for version in the state the
// word names ("ready", "restart", anything else: a download at 45 of 100 MiB).
void apply_update_demo(WorkSnapshot& snapshot, std::optional<std::string_view> demo, const std::string& version);

// The engine_renderer value for renderer_used.
inline const char* renderer_setting(bool dx11) { return dx11 ? "dx11" : "vulkan"; }

}  // namespace tl

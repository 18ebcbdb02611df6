#pragma once
// One press of JOGAR: the request, the changes the roads make to the launch
// record in WorkState, and the play job that runs one road.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/repaint.h"
#include "engine/resolution.h"
#include "records/engine_records.h"
#include "records/game_records.h"
#include "records/work_state.h"

namespace tl {

// Everything one launch needs, built once by the play button and moved in.
struct launch_request {
  GameInstall install;
  std::string server_host;
  std::uint16_t server_port = 0;
  std::optional<EngineInstall> engine;  // none: the NORMAL road
  std::optional<std::string> variant;   // "perf-snap", "perf" or "snap"; none: the original file
  EngineResolution resolution;
  bool official = false;
  bool dx11 = true;
  bool snap = false;
  bool snap_easy = false;
  bool console = false;
};

// What a road needs besides the request: the shared record, the window's
// repaint handle, the clock its waits go through, and how the process ends.
struct PlayContext {
  WorkStateRef work;
  Repaint repaint;
  Clock* clock = &real_clock();
  std::function<void(int)> end_process;  // default: platform end_process
};

// Applies change to the launch record when there is one; then repaints.
void update_launch_progress(const PlayContext& ctx, const std::function<void(LaunchProgress&)>& change);
void set_launch_step(const PlayContext& ctx, std::uint64_t step);
void set_launch_stage(const PlayContext& ctx, LaunchProgress::Stage stage);
void set_launch_step_label(const PlayContext& ctx, std::size_t index, std::string label);
// Stage Failed(text, reportable) when there is a record; then repaints.
void set_launch_message(const PlayContext& ctx, std::string text, bool reportable);
// renderer_used := dx11 (true: DirectX 11, false: Vulkan); no repaint.
void set_engine_renderer_used(const PlayContext& ctx, bool dx11);
// The question about a game file the launcher does not know; no repaint.
void store_classic_launch(const PlayContext& ctx, const GameInstall& install, std::string sha256);
// Clears the launch record (the road handed the game file to the user).
void clear_launch(const PlayContext& ctx);

// The thread body: the NORMAL or the ENGINE road, then, when the window asked
// for it, the end of the process with code 0 (unless the play failed: then
// exit_after_game is cleared and the window shows the failure).
void play_job(launch_request request, PlayContext ctx);

}  // namespace tl

#pragma once
// The engine build job: is the engine ready for the installed Steam game, and
// when it is not and a build is wanted, run the builder and report its
// progress live in WorkState.
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/repaint.h"
#include "engine/builder_protocol.h"
#include "platform/process.h"
#include "records/engine_records.h"

namespace tl {

class SharedWorkState;

// Thread body (started by spawn_engine_build_job). Ends with build_progress
// and engine_info stored together; never records Ready without a usable engine.
void engine_build_job(std::optional<std::string> engine_dir, std::shared_ptr<SharedWorkState> work, Repaint repaint,
                      bool wanted);

// Starts engine_build_job on its own thread unless a build job is already
// under way; a wanted request that meets a check-only job makes that job run
// again with wanted once it is done. Any thread; returns at once.
void spawn_engine_build_job(std::shared_ptr<SharedWorkState> work, Repaint repaint,
                            std::optional<std::string> engine_dir, bool wanted);

// What read_builder_progress reads against.
struct ProgressContext {
  bool engine_existed = false;
  BuilderStatus status;  // its next is the default mode
  SharedWorkState& work;
  Repaint repaint;
  Clock& clock;
  float largest_percent = 0;  // out: the largest percentage seen
};

// Reads the build's output to its end, storing throttled Running states, then
// waits for the builder. Blocks its thread for the whole build.
BuilderOutcome read_builder_progress(Process& builder, ProgressContext& context);

// One lock that replaces build_progress and engine_info, then a repaint.
void store_engine_info(SharedWorkState& work, const Repaint& repaint, BuildProgress progress,
                       std::optional<EngineInstall> engine);

void notify_engine_updated(SharedWorkState& work);  // notice "Engine atualizada"
void notify_engine_ready(SharedWorkState& work);    // notice "Engine nova pronta! ..."

// Threads and priority word of a build: all threads at "normal", or half of
// them (at least 1) at "low" while the game runs or builder_fast is off.
struct BuildPace {
  unsigned threads = 1;
  std::string priority;
  bool operator==(const BuildPace&) const = default;
};
BuildPace build_pace(unsigned available_threads, bool game_running, bool builder_fast);

}  // namespace tl

#pragma once
// The ENGINE road of a play request: refusals, the original game file, the
// prerequisites, the engine's start under its own name, the clip-audio
// capture for its life, the boot watch (launch/boot_watch.h) and the verdict.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "launch/boot_watch.h"

namespace tl {

struct PlayContext;
struct launch_request;
class Process;

// Runs the engine launch to its end; reports only through the launch record.
// Play-job thread. Does nothing when the request has no engine part.
void launch_engine(const PlayContext& ctx, const launch_request& request);

// The facts of the machine the road asks about, replaceable in tests.
struct EngineLaunchSystem {
  std::function<bool()> steam_running;  // a process "steam.exe" runs
  std::function<bool()> has_vulkan_driver;
  std::function<bool()> has_vc2013_runtime;
  std::function<std::optional<std::filesystem::path>()> own_executable;  // started by the dry run
};
EngineLaunchSystem real_engine_launch_system();
void launch_engine_with(const PlayContext& ctx, const launch_request& request, const EngineLaunchSystem& system);

// Logs the fall-back and sets renderer_used to DirectX 11; repaints.
void record_dx11_fallback(const PlayContext& ctx, std::string_view reason);
// The notice that the engine opened with DirectX 11 instead; repaints. The
// road gives it only once that engine has opened (game reached, or a normal end).
void announce_dx11_fallback(const PlayContext& ctx, std::string_view reason);


// Ends the engine with exit code 1 and waits for it; an ended one is no error.
void kill_engine(Process& engine);
// Creates <root>/logs and shows it, without waiting; failures are ignored.
void open_engine_logs_folder(const std::filesystem::path& root);

}  // namespace tl

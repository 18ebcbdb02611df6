#pragma once
// The engine builder, an outside program: where it is, its command lines, its
// "status" answer, and the flags in WorkState that track a running build.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/repaint.h"
#include "core/result.h"
#include "engine/builder_protocol.h"
#include "platform/process.h"

namespace tl {

class SharedWorkState;

inline constexpr std::string_view kBuilderExeName = "tamberlune-engine-builder.exe";

// A "status" run that has not answered after this is ended and counts as
// no answer, so the build check never hangs.
inline constexpr std::chrono::seconds kStatusRunLimit{60};
// Budget of the "cancel" run; the whole stop stays within about 10 s.
inline constexpr std::chrono::seconds kCancelRunLimit{9};

// TAMBERLUNE_BUILDER alone when set; else the first regular file among the
// default path, beside the executable, $APPDIR/usr/bin and the developer
// build under HOME. Any thread.
std::optional<std::filesystem::path> find_engine_builder();

std::filesystem::path default_builder_path();  // <data>/engine-builder/tamberlune-engine-builder.exe

// The builder with its subcommand and --tools/--cache from the environment;
// standard input closed, no console window, ended with the launcher.
ProcessSpec builder_command(const std::filesystem::path& builder, std::string_view subcommand);

// Appends --game, --swf, --out (engine_output_dir) and --bundle.
void add_builder_io_args(ProcessSpec& req, const std::filesystem::path& game_folder,
                         const std::filesystem::path& game_file, const std::filesystem::path& package);

// Runs "status" and reads its answer; the error is the builder's message,
// the system's text, or "o preparador da engine não respondeu (...)". Blocks
// for at most about limit. Worker threads.
Result<BuilderStatus> query_builder_status(const std::filesystem::path& builder,
                                           const std::filesystem::path& game_folder,
                                           const std::filesystem::path& game_file,
                                           const std::filesystem::path& package,
                                           std::chrono::milliseconds limit = kStatusRunLimit);

// The builder's output of one run and how it ended, within a time limit.
struct BoundedRun {
  std::optional<std::uint32_t> exit_code;  // nullopt: ended by us at the limit
  std::string out;
};
// Starts req with standard output captured; kills the child at the limit.
// Error: it could not be started or waited for (the system's text).
Result<BoundedRun> run_with_limit(ProcessSpec req, std::chrono::milliseconds limit);

// Single-field setters of WorkState, each under one lock, no repaint.
void set_builder_running(SharedWorkState& work, const Process& process);
void clear_builder_running(SharedWorkState& work);
void set_builder_disk_usage(SharedWorkState& work, std::optional<std::uint64_t> bytes);

// Asks a running build to stop through the builder's "cancel"; never fails
// visibly. Blocks for at most kCancelRunLimit.
void cancel_engine_builder(SharedWorkState& work);

// Cancels a running build and waits, polling every 100 ms, until it has
// ended or more than 9 whole seconds have passed. The window's exit path.
void stop_engine_builder(SharedWorkState& work, Clock& clock = real_clock());

// Maintenance job: the builder's "clean --all", then the notice; clears
// maintenance_busy at its end. Thread body.
void clean_builder_cache_job(std::filesystem::path builder, std::uint64_t usage_bytes,
                             std::shared_ptr<SharedWorkState> work, Repaint repaint, bool want_steam);

}  // namespace tl

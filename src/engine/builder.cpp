#include "engine/builder.h"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "core/folders.h"
#include "core/paths.h"
#include "engine/folders.h"
#include "game/inspection.h"
#include "platform/env.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "records/work_state.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A set, non-empty variable as a folder (an empty one would name the working folder).
std::optional<fs::path> env_folder(const char* name) {
  auto v = env_path(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// A clean that has not ended after this is ended: it would hold the
// maintenance flag, and with it every other maintenance job, for good.
constexpr std::chrono::minutes kCleanRunLimit{10};

}  // namespace

fs::path default_builder_path() { return data_dir() / "engine-builder" / std::string(kBuilderExeName); }

std::optional<fs::path> find_engine_builder() {
  const fs::path name{std::string(kBuilderExeName)};
  if (auto only = env_path("TAMBERLUNE_BUILDER")) return is_file(*only) ? only : std::nullopt;
  std::vector<fs::path> candidates{default_builder_path()};
  if (auto exe = current_exe_path()) candidates.push_back(exe->parent_path() / name);
  if (auto appdir = env_folder("APPDIR")) candidates.push_back(*appdir / "usr" / "bin" / name);
  if (auto home = env_folder("HOME"))
    candidates.push_back(*home / "Projects" / "tamberlune-engine-builder" / "target" / "release" / name);
  for (auto& c : candidates)
    if (is_file(c)) return c;
  return std::nullopt;
}

ProcessSpec builder_command(const fs::path& builder, std::string_view subcommand) {
  ProcessSpec req;
  req.program = builder;
  req.args.emplace_back(subcommand);
  if (auto tools = env_get("TAMBERLUNE_BUILDER_TOOLS")) req.args.insert(req.args.end(), {"--tools", *tools});
  if (auto cache = env_get("TAMBERLUNE_BUILDER_CACHE")) req.args.insert(req.args.end(), {"--cache", *cache});
  req.in = StreamTarget::null();
  req.console = ConsoleMode::NoWindow;
  req.kill_on_close = true;
  return req;
}

void add_builder_io_args(ProcessSpec& req, const fs::path& game_folder, const fs::path& game_file,
                         const fs::path& package) {
  req.args.insert(req.args.end(), {"--game", path_text(game_folder), "--swf", path_text(game_file), "--out",
                                     path_text(engine_output_dir()), "--bundle", path_text(package)});
}

Result<BoundedRun> run_with_limit(ProcessSpec req, std::chrono::milliseconds limit) {
  req.out = StreamTarget::pipe();
  auto started = start_process(req);
  if (!started) return fail(started.error());
  Process& child = *started;

  // The output is read on a thread of its own so that a child that never
  // closes it cannot hold this one past the limit.
  struct Capture {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string out;
  };
  auto capture = std::make_shared<Capture>();
  auto pipe = std::make_shared<Pipe>(std::move(child.stdout_pipe()));
  bool reading = spawn_worker([capture, pipe] {
    std::string text = pipe->read_to_end().value_or(std::string());
    pipe->close();
    std::lock_guard lock(capture->m);
    capture->out = std::move(text);
    capture->done = true;
    capture->cv.notify_all();
  });
  if (!reading) pipe->close();

  BoundedRun run;
  auto waited = child.wait_for(limit);
  if (!waited) return fail(waited.error());
  if (*waited) {
    run.exit_code = **waited;
  } else {
    child.kill();
    (void)child.wait();
  }
  // What a leftover grandchild keeps open is not waited for long.
  std::unique_lock lock(capture->m);
  capture->cv.wait_for(lock, std::chrono::seconds(2), [&] { return capture->done; });
  run.out = capture->out;
  return run;
}

Result<BuilderStatus> query_builder_status(const fs::path& builder, const fs::path& game_folder,
                                           const fs::path& game_file, const fs::path& package,
                                           std::chrono::milliseconds limit) {
  ProcessSpec req = builder_command(builder, "status");
  add_builder_io_args(req, game_folder, game_file, package);
  req.err = StreamTarget::null();
  auto run = run_with_limit(std::move(req), limit);
  if (!run) return fail(run.error());
  std::string exit_text =
      run->exit_code ? exit_status_text(*run->exit_code)
                     : fmt::format("sem resposta em {} s",
                                   std::chrono::duration_cast<std::chrono::seconds>(limit).count());
  return read_status_answer(run->out, exit_text);
}

void set_builder_running(SharedWorkState& work, const Process& process) {
  auto w = lock_work_state(work);
  w->builder_running = 1;
  w->builder_pid = process.pid();
}

void clear_builder_running(SharedWorkState& work) { lock_work_state(work)->builder_running = 0; }

void set_builder_disk_usage(SharedWorkState& work, std::optional<std::uint64_t> bytes) {
  lock_work_state(work)->builder_disk_usage = bytes;
}

namespace {

bool builder_is_running(SharedWorkState& work) { return lock_work_state(work)->builder_running != 0; }

}  // namespace

void cancel_engine_builder(SharedWorkState& work) {
  if (!builder_is_running(work)) return;
  auto builder = find_engine_builder();
  if (!builder) return;
  ProcessSpec req = builder_command(*builder, "cancel");
  req.err = StreamTarget::null();
  (void)run_with_limit(std::move(req), kCancelRunLimit);
}

void stop_engine_builder(SharedWorkState& work, Clock& clock) {
  if (!builder_is_running(work)) return;
  // The limit counts from the cancel's start, so a slow cancel eats into it.
  const auto started = clock.now();
  cancel_engine_builder(work);
  while (builder_is_running(work)) {
    if (std::chrono::duration_cast<std::chrono::seconds>(clock.now() - started).count() > 9) return;
    clock.sleep(std::chrono::milliseconds(100));
  }
}

void clean_builder_cache_job(fs::path builder, std::uint64_t usage_bytes, std::shared_ptr<SharedWorkState> work,
                             Repaint repaint, bool want_steam) {
  ProcessSpec req = builder_command(builder, "clean");
  req.args.emplace_back("--all");
  req.err = StreamTarget::null();
  Status result;
  auto run = run_with_limit(std::move(req), kCleanRunLimit);
  if (!run) {
    result = fail(run.error());
  } else if (!run->exit_code) {
    result = fail("o preparador não terminou em 10 minutos");
  } else if (*run->exit_code != 0) {
    result = fail(fmt::format("o preparador saiu com {}", exit_status_text(*run->exit_code)));
  }
  if (result) lock_work_state(*work)->builder_disk_usage = 0;
  std::string notice = clean_notice(result, usage_bytes);
  refresh_game_inspection(work, want_steam);
  {
    auto w = lock_work_state(*work);
    w->maintenance_busy = false;
    w->notice = std::move(notice);
  }
  repaint.request();
}

}  // namespace tl

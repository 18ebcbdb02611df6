/*
 * Decides whether the engine for the selected Steam game is ready and, when a build is wanted,
 * runs the external builder and follows it to its end. A request enters through
 * spawn_engine_build_job, passes a process-wide gate that admits one job at a time, and runs on a
 * worker thread as engine_build_job. The job works from cheap answers to costly ones: game
 * install, an engine in another folder, the builder's status, and only then a build. Other threads
 * see the result through the shared work state, where progress and engine info change together
 * under one lock.
 */
#include "launch/engine_build_job.h"

#include <fmt/format.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "core/folders.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/unicode.h"
#include "engine/builder.h"
#include "engine/bundle.h"
#include "engine/folders.h"
#include "game/detection.h"
#include "game/inspection.h"
#include "patcher/backup.h"
#include "patchlib/digest.h"
#include "platform/file_io.h"
#include "platform/shell.h"
#include "platform/thread.h"
#include "records/work_state.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoOutput = "sem saída do preparador";
constexpr const char* kCannotStart = "não consegui abrir o preparador da engine: {}";
constexpr const char* kEngineMissing = "o preparador terminou, mas a engine não apareceu em {}";

// The file to build from: the backed-up original while the launcher's patch
// is in the game folder, else the game folder's own file.
fs::path build_source_file(const fs::path& game_folder) {
  // The backup is chosen only when the current file's digest equals the recorded patched digest.
  // If the game has since replaced the file, or it cannot be read, the digests do not match and
  // the current file stays the source.
  fs::path current = game_folder / "BrawlhallaAir.swf";
  if (auto state = read_backup_state(game_folder)) {
    auto digest = sha256_file(current);
    if (digest && *digest == state->patched_sha256) return backup_copy_path(game_folder);
  }
  return current;
}

// Clamps at UINT64_MAX instead of wrapping, so two huge sizes cannot add up to a small total.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

// With 8 threads the result is 8 at "normal", or 4 at "low" when the game runs or builder_fast is
// off. A count of 0, which hardware_concurrency gives when it does not know, is taken as 1, and
// half of 1 is raised back to 1.
BuildPace build_pace(unsigned available_threads, bool game_running, bool builder_fast) {
  unsigned all = available_threads == 0 ? 1 : available_threads;
  if (game_running || !builder_fast) return {std::max(1u, all / 2), "low"};
  return {all, "normal"};
}

void store_engine_info(SharedWorkState& work, const Repaint& repaint, BuildProgress progress,
                       std::optional<EngineInstall> engine) {
  {
    // The inner scope frees the lock before the repaint is requested, so a repaint never has to
    // wait on this thread for the state it wants to read.
    auto w = lock_work_state(work);
    w->build_progress = std::move(progress);
    w->engine_info = std::move(engine);
  }
  repaint.request();
}

void notify_engine_updated(SharedWorkState& work) { lock_work_state(work)->notice = "Engine atualizada"; }

void notify_engine_ready(SharedWorkState& work) {
  lock_work_state(work)->notice = "Engine nova pronta! Já dá pra jogar com ENGINE.";
}

// Turns the builder's output into Running states and its exit code into the outcome. The same
// reader sees all the lines and then the code, so finish can judge both together.
BuilderOutcome read_builder_progress(Process& builder, ProgressContext& context) {
  Pipe& out = builder.stdout_pipe();
  if (!out.is_open()) return {BuilderOutcome::Kind::Failed, kNoOutput};
  BuildProgressReader reader(context.engine_existed, context.status.next, context.clock.now());
  LineSplitter lines;

  // False when the reading must stop (a line that is not UTF-8).
  auto take = [&](const std::string& line) {
    // A line that is not UTF-8 ends the reading but not the job: the exit code is still collected
    // below and the reader still gives an outcome.
    if (!is_valid_utf8(line)) return false;
    // The reader returns a state only when one is due, so many output lines cause neither a lock
    // nor a repaint.
    if (auto running = reader.feed(line, context.clock.now())) {
      lock_work_state(context.work)->build_progress = BuildProgress{*running};
      context.repaint.request();
    }
    return true;
  };
  char buf[16384];
  bool go_on = true;
  while (go_on) {
    auto n = out.read(buf, sizeof buf);
    // A failed read and the end of the stream are handled alike. The splitter may still hold a
    // last line without a line break, which is fed before leaving.
    if (!n || *n == 0) {
      if (auto rest = lines.finish()) take(*rest);
      break;
    }
    lines.push(std::string_view(buf, *n));
    // One read may hold several lines or just part of one. The inner loop takes the complete lines
    // and leaves the remainder in the splitter for the next read.
    while (go_on) {
      auto line = lines.next_line();
      if (!line) break;
      go_on = take(*line);
    }
  }
  context.largest_percent = reader.largest_percent();
  // Closed before the wait because reading may have stopped early: a builder still writing into a
  // full pipe that nobody reads would block, and the wait with it.
  out.close();
  auto code = builder.wait();
  return reader.finish(code ? std::optional(*code) : std::nullopt);
}

void engine_build_job(std::optional<std::string> engine_dir, std::shared_ptr<SharedWorkState> work, Repaint repaint,
                      bool wanted) {
  SharedWorkState& w = *work;
  // Stores a state together with an empty engine info. Outcomes that have a usable engine call
  // store_engine_info directly instead.
  auto end_in = [&](BuildProgress::State state) {
    store_engine_info(w, repaint, BuildProgress{std::move(state)}, std::nullopt);
  };

  // The engine is built from the Steam game only.
  std::optional<GameInstall> install;
  {
    // The lock covers only the choice of the install. Hashing the game file and asking the builder
    // take time and run without it.
    auto locked = lock_work_state(w);
    install = selected_game_install(*locked, true);
  }
  if (!install) return end_in(BuildProgress::Unavailable{});

  // The game file and its digest.
  const fs::path game_file = build_source_file(install->folder);
  const std::string game_digest = sha256_file(game_file).value_or(std::string());

  // An engine in another folder made for this game file.
  if (auto other = find_engine_dir(engine_dir); other && expected_game_swf_sha256(*other) == game_digest) {
    append_launcher_log(fmt::format("engine: usando a pasta {} (não a montada pelo launcher)", path_text(other->bin)));
    return store_engine_info(w, repaint, BuildProgress{BuildProgress::Ready{}}, std::move(other));
  }

  // The builder and its package.
  auto builder = find_engine_builder();
  auto package = find_engine_bundle();
  if (!builder || !package) return end_in(BuildProgress::Unavailable{});

  // What the builder says of this game file.
  auto status = query_builder_status(*builder, install->folder, game_file, *package);
  if (!status) {
    append_launcher_log(fmt::format("engine status: {}", status.error()));
    return end_in(BuildProgress::Error{status.error()});
  }
  // The disk usage is stored before the supported test, so it is known for an unsupported game
  // too.
  set_builder_disk_usage(w, saturating_sum(status->tools_bytes, status->cache_bytes));
  if (!status->supported) return end_in(BuildProgress::NotSupported{});

  // Up to date: Ready only when the engine's files are really there;
  // otherwise it is treated as not built.
  if (status->up_to_date) {
    // The builder's word is not enough: when no engine is found for this digest, control falls
    // through to NotBuilt or to a new build.
    if (auto engine = engine_runtime_paths(game_digest))
      return store_engine_info(w, repaint, BuildProgress{BuildProgress::Ready{}}, std::move(engine));
  }

  // A build, when wanted, into the output folder.
  if (!wanted) return end_in(BuildProgress::NotBuilt{});
  std::error_code ec;
  fs::create_directories(engine_output_dir(), ec);
  if (ec) return end_in(BuildProgress::Error{error_code_text(ec)});

  // The build line.
  BuildPace pace = build_pace(std::thread::hardware_concurrency(), is_game_running(),
                              get_setting_bool(load_settings(), "builder_fast", true));
  ProcessSpec req = builder_command(*builder, "build");
  add_builder_io_args(req, install->folder, game_file, *package);
  req.args.insert(req.args.end(), {"--threads", std::to_string(pace.threads), "--priority", pace.priority});
  // The fast value in the log is the resulting pace, not the setting: with builder_fast on and the
  // game running it still says false.
  append_launcher_log(fmt::format("engine: preparador threads={} priority={} (fast={})", pace.threads,
                                  pace.priority, pace.priority == "normal" ? "true" : "false"));

  // Start it inside the kill-on-close group (builder_command asks for it).
  req.out = StreamTarget::pipe();
  req.err = StreamTarget::null();
  auto process = start_process(req);
  if (!process) return end_in(BuildProgress::Error{fmt::format(kCannotStart, process.error())});
  append_launcher_log(fmt::format("engine: preparando ({}), pid {}", status->next, process->pid()));
  // The process stays registered in the work state until clear_builder_running, which is called
  // once read_builder_progress has waited for it.
  set_builder_running(w, *process);

  // Running from 0 %.
  const bool engine_existed = engine_runtime_paths(std::nullopt).has_value();
  // Storing Running also empties the engine info for the length of the build. engine_existed is
  // asked without a digest, so an engine for an older game file counts and the end is told as an
  // update.
  end_in(BuildProgress::Running{std::nullopt, builder_mode_label(engine_existed, status->next), "", 0.0f});

  // Follow the build to its end.
  ProgressContext context{engine_existed, *status, w, repaint, real_clock()};
  BuilderOutcome outcome = read_builder_progress(*process, context);
  clear_builder_running(w);
  // Asked again only to refresh the disk usage after the build. A failure here makes the usage
  // unknown and leaves the outcome as it is.
  auto after = query_builder_status(*builder, install->folder, game_file, *package);
  set_builder_disk_usage(w, after ? std::optional(saturating_sum(after->tools_bytes, after->cache_bytes))
                                  : std::nullopt);
  append_launcher_log(fmt::format("engine: preparação terminou: {}", outcome_log_form(outcome)));

  // The end state.
  switch (outcome.kind) {
    case BuilderOutcome::Kind::Done: {
      // A builder that reports success is checked like the up-to-date case: without an engine for
      // this digest the job ends in Error, not Ready.
      auto engine = engine_runtime_paths(game_digest);
      if (!engine)
        return end_in(BuildProgress::Error{fmt::format(kEngineMissing, path_text(engine_output_dir()))});
      if (engine_existed) {
        notify_engine_updated(w);
        show_balloon_notification("Engine do Tamberlune atualizada", "A engine nova já está pronta pra jogar.");
      } else {
        notify_engine_ready(w);
        show_balloon_notification("Engine do Tamberlune pronta",
                                  "Já dá pra jogar com a engine nova (e o menu SERVIDOR). Clique em JOGAR.");
      }
      return store_engine_info(w, repaint, BuildProgress{BuildProgress::Ready{}}, std::move(engine));
    }
    // Keeps the highest percentage seen, so the paused display does not depend on the last line
    // read.
    case BuilderOutcome::Kind::Cancelled: return end_in(BuildProgress::Paused{context.largest_percent});
    case BuilderOutcome::Kind::Unsupported: return end_in(BuildProgress::NotSupported{});
    case BuilderOutcome::Kind::Failed: return end_in(BuildProgress::Error{outcome.text});
  }
}

namespace {

// Admits one build job at a time. The state test alone leaves open the time
// between a job's start and its first store of Running.
struct BuildJobGate {
  // Guards the three fields below; they are read and written only with it held.
  std::mutex m;
  bool active = false;
  bool rerun_wanted = false;
  // Has a meaning only while rerun_wanted is true. A later wanted request overwrites it, so the
  // last folder asked for is used.
  std::optional<std::string> rerun_engine_dir;
};

BuildJobGate& build_job_gate() {
  static BuildJobGate* gate = new BuildJobGate;  // never destroyed: workers may outlive main
  return *gate;
}

void run_build_jobs(std::shared_ptr<SharedWorkState> work, Repaint repaint, std::optional<std::string> engine_dir,
                    bool wanted) {
  BuildJobGate& gate = build_job_gate();
  // Runs at most twice: a check-only pass can be followed by a wanted one, and after a wanted pass
  // the condition below is false.
  while (true) {
    engine_build_job(engine_dir, work, repaint, wanted);
    std::lock_guard lock(gate.m);
    // A wanted request that came while this job only checked runs now.
    if (gate.rerun_wanted && !wanted) {
      gate.rerun_wanted = false;
      engine_dir = std::move(gate.rerun_engine_dir);
      wanted = true;
      continue;
    }
    // Reached with a pending request only after a wanted pass, which has already done that work.
    // Clearing both flags under the same lock means a new request either lands before the end or
    // starts a job of its own.
    gate.rerun_wanted = false;
    gate.active = false;
    return;
  }
}

}  // namespace

void spawn_engine_build_job(std::shared_ptr<SharedWorkState> work, Repaint repaint,
                            std::optional<std::string> engine_dir, bool wanted) {
  // A quick way out while a build is shown as running. The gate below makes the real decision,
  // because two callers can both pass this test.
  if (lock_work_state(*work)->build_progress.is_running()) return;
  BuildJobGate& gate = build_job_gate();
  {
    std::lock_guard lock(gate.m);
    if (gate.active) {
      if (wanted) {
        gate.rerun_wanted = true;
        gate.rerun_engine_dir = engine_dir;
      }
      return;
    }
    // Set before the worker exists, so a second caller arriving before the thread starts already
    // finds the gate taken.
    gate.active = true;
  }
  bool started = spawn_worker([work, repaint, engine_dir, wanted] { run_build_jobs(work, repaint, engine_dir, wanted); });
  // Without a thread nobody would reach the end of run_build_jobs, and the gate would stay taken
  // and block later requests.
  if (!started) {
    std::lock_guard lock(build_job_gate().m);
    build_job_gate().active = false;
  }
}

}  // namespace tl

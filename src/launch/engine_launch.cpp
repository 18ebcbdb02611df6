/*
 * Takes one engine launch from the first refusal checks to the message shown after the engine
 * closes. It restores the original game file, prepares what the engine needs, picks Vulkan or
 * DirectX 11, then starts the process and polls its boot log until it ends or must be killed. A
 * Vulkan start that fails in the renderer can be repeated once with DirectX 11, and the renderer
 * state kept in the road object carries that decision from one start to the next. Progress,
 * questions and failures reach the window through the shared launch record. The steps block their
 * thread, so this belongs on a worker.
 */
#include "launch/engine_launch.h"

#include <fmt/format.h>

#include <expected>
#include <system_error>

#include "clipaudio/capture.h"
#include "clips/settings.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "dxvk/dxvk.h"
#include "engine/folders.h"
#include "engine/launch_setup.h"
#include "engine/prereqs.h"
#include "game/detection.h"
#include "game/packs.h"
#include "launch/play.h"
#include "openh264/openh264.h"
#include "patcher/backup.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/system.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kEngineLogFileMax = 16u * 1024u * 1024u;  // the engine's boot and renderer logs

// The presence of this variable turns on a dry run: the command is written to a file and a
// sleeping copy of the launcher takes the engine's place.
constexpr const char* kDryRunVariable = "TAMBERLUNE_ENGINE_DRYRUN";
constexpr const char* kSteamProcess = "steam.exe";
constexpr const char* kOpenH264Version = "2.7.0";

constexpr const char* kStepVcRuntime = "Instalando o Visual C++ 2013 (só na primeira vez)";
constexpr const char* kStepCodec = "Baixando o codec de vídeo dos clipes (só na primeira vez)";
constexpr const char* kStepPreparing = "Preparando a engine";
constexpr const char* kStepDxvk = "Baixando o DXVK {} pro modo Vulkan (só na primeira vez)";
constexpr const char* kStepOpening = "Abrindo a engine";

constexpr const char* kVcRuntimeFailed = "Não deu pra instalar o Visual C++ 2013, que a engine precisa: {}";
constexpr const char* kCannotStart = "Não consegui abrir a engine: {}";
constexpr const char* kOwnExeMissing = "não achei o executável do launcher";
constexpr const char* kNoRenderer =
    "A placa de vídeo não abriu a engine (nem Vulkan nem DirectX 11). Atualize o driver de vídeo e tente de novo, ou "
    "jogue no Normal.";
constexpr const char* kEngineClosed = "Engine fechada.";
constexpr const char* kFallBackNotice = "O Vulkan não abriu ({}). A engine abriu com DirectX 11.";
constexpr const char* kReasonNoDriver = "este PC não tem driver Vulkan; atualize o driver de vídeo";
constexpr const char* kReasonNoDxvkFiles = "faltam os arquivos do DXVK";

constexpr const char* kLogFallBack = "engine: Vulkan não abriu ({}); de novo com DirectX 11";
constexpr const char* kLogCodecFetched = "engine: OpenH264 {} baixado da Cisco em {}";
constexpr const char* kLogCodecFailed = "engine: {}; os clipes ficam marcados e viram vídeo depois";
constexpr const char* kLogStarted = "engine aberta ({}): {} {}";
constexpr const char* kLogDxvkLoaded = "engine: DXVK {} carregado (modo Vulkan)";
constexpr const char* kLogDxvkSilent = "engine: modo Vulkan, mas o DXVK não deixou log (hl_dxgi.log)";
constexpr const char* kLogStoppedByLauncher = "engine: parada pelo launcher: {}";
constexpr const char* kLogExited = "engine fechou: {}";
constexpr const char* kLogErrorCopies = "engine: logs do erro em boot-erro.txt / console-erro.txt ({})";

// A log that does not exist yet or cannot be read counts as empty text, so the watch simply goes
// on polling.
std::string read_boot_log(const fs::path& root) {
  auto bytes = read_file(engine_boot_log_path(root), kEngineLogFileMax);
  return bytes ? boot_log_text(std::move(*bytes)) : std::string();
}

// The result is dropped on purpose: a missing or locked log must not stop a launch or hide its
// real outcome.
void rename_ignoring(const fs::path& from, const fs::path& to) { (void)replace_file(from, to); }

void copy_ignoring(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// How the engine's process ended: by the launcher (with its message) or by itself.
struct WatchEnd {
  // Set only when the watch killed the engine. The code is then left empty, since an exit code
  // caused by the kill says nothing about the engine.
  std::optional<LaunchFailure> launcher_message;
  // Empty along with the message when the process could not be queried; the end is then judged
  // with an unknown code.
  std::optional<std::uint32_t> code;
};

// State of a single launch, used for one call of run. It keeps references to the context, the
// request and the system functions, so these must outlive it. The renderer only ever changes from
// Vulkan to DirectX 11, which is what bounds the number of starts.
class EngineRoad {
public:
  // The request must hold an engine, as it is dereferenced here; launch_engine_with checks that
  // first.
  EngineRoad(const PlayContext& ctx, const launch_request& r, const EngineLaunchSystem& system)
      : ctx_(ctx),
        r_(r),
        system_(system),
        engine_(*r.engine),
        root_(engine_.root),
        logs_(root_ / "logs"),
        storage_(root_ / "storage"),
        dry_(env_is_set(kDryRunVariable)),
        use_dx11_(r.dx11) {}

  void run() {
    // Launches that cannot work.
    RefusalFacts facts{r_.install.is_ubisoft, false, dry_, false};
    // Each fact is looked up only while the earlier ones have not settled the answer. With a
    // Ubisoft install neither process is searched for, and a dry run never asks about Steam.
    if (!facts.ubisoft) facts.game_running = is_game_running();
    if (!facts.ubisoft && !facts.game_running && !dry_) facts.steam_running = system_.steam_running();
    if (auto refused = engine_refusal(facts)) return fail(*refused);

    // The original game file.
    UnpatchOutcome out = unpatch_game(r_.install.folder, is_known_original);
    // An unrecognised file is not overwritten: the launch ends here and the user is asked. Other
    // outcomes than these two go on with the launch.
    if (auto* unknown = std::get_if<UnpatchUnknown>(&out)) return ask_about_game_file(unknown->sha256);
    if (auto* failed = std::get_if<UnpatchFailed>(&out)) return fail({failed->message, false});

    // The game file the engine was made for.
    std::string expected = expected_game_swf_sha256(engine_);
    std::string actual = sha256_file(r_.install.folder / kGameSwfName).value_or("");
    // Must come after unpatch_game, since a file that is still patched has another digest than the
    // one the engine was made for. A dry run goes on despite a mismatch.
    if (actual != expected && !dry_) return fail({game_file_mismatch_message(expected, actual), false});

    set_launch_step(ctx_, 1);

    // Visual C++ 2013 run time.
    if (!dry_ && !system_.has_vc2013_runtime()) {
      set_launch_step_label(ctx_, 1, kStepVcRuntime);
      // A failed installation ends the launch, unlike the codec below, because the engine cannot
      // run without this run time.
      if (auto st = run_vcredist_installer(install_vcredist(root_)); !st)
        return fail({fmt::format(kVcRuntimeFailed, st.error()), false});
    }

    // The clips' video codec beside the engine; the clips wait for it otherwise.
    if (read_clip_settings(root_).enabled && !openh264_dll_ok(engine_.bin)) {
      set_launch_step_label(ctx_, 1, kStepCodec);
      // A failure is only logged. The game can be played without the codec, and the clips are
      // turned into video later.
      auto codec = ensure_engine_openh264(engine_.bin);
      if (codec) append_launcher_log(fmt::format(kLogCodecFetched, kOpenH264Version, path_text(*codec)));
      else append_launcher_log(fmt::format(kLogCodecFailed, codec.error()));
      set_launch_step_label(ctx_, 1, kStepPreparing);
    }

    // The engine's boot files into the system's cache meanwhile.
    if (!dry_) start_boot_file_warmup(root_);

    set_launch_step(ctx_, 2);

    // The renderer of the first start.
    choose_renderer();

    // Clip audio for the engine's whole life; stopped before the end is told.
    ClipAudioCapture capture = start_clip_audio_capture(storage_);
    // Covers both possible starts, so a fallback to DirectX 11 does not interrupt the audio
    // capture. An empty result means a normal end.
    std::optional<LaunchFailure> end = run_engine();
    stop_clip_audio_capture(std::move(capture));
    if (end) return fail(*end);
    // Matters when the engine closed normally without the watch having seen the game. If
    // game_reached already gave the notice, the reason is cleared and this does nothing.
    announce_fallback();
    set_launch_stage(ctx_, LaunchProgress::Ended{kEngineClosed});
  }

private:
  void fail(const LaunchFailure& f) { set_launch_message(ctx_, f.text, f.reportable); }

  void ask_about_game_file(const std::string& sha256) {
    {
      auto w = lock_work_state(ctx_.work);
      // The question is set and the launch record removed under one lock, so the window never sees
      // both, or neither, between the two lines.
      w->classic_launch = ClassicLaunchQuestion{r_.install, sha256};
      w->launch.reset();
    }
    ctx_.repaint.request();
  }

  // Logs and records the change at once but keeps the user's notice back in fallback_reason_.
  // Setting use_dx11_ makes the next prepare build a DirectX 11 command, and fell_back_ tells
  // after_engine_exit that the second start is already in use.
  void fall_back(std::string_view reason) {
    record_dx11_fallback(ctx_, reason);
    fallback_reason_ = std::string(reason);
    use_dx11_ = true;
    fell_back_ = true;
  }

  // Said once the DirectX 11 engine has really opened; a launch that fails
  // anyway tells its failure alone.
  void announce_fallback() {
    if (!fallback_reason_) return;
    announce_dx11_fallback(ctx_, *fallback_reason_);
    fallback_reason_.reset();
  }

  void choose_renderer() {
    bool driver = false, dxvk_found = false;
    // Nothing is looked up when the answer cannot matter: not in a dry run or with DirectX 11
    // asked for, and the DXVK files only once a driver is found.
    if (!dry_ && !r_.dx11) {
      driver = system_.has_vulkan_driver();
      dxvk_found = driver && find_dxvk_dlls(engine_).has_value();
    }
    switch (renderer_plan(dry_, r_.dx11, driver, dxvk_found)) {
      case RendererPlan::AsAsked:
      case RendererPlan::Vulkan: break;
      case RendererPlan::NoVulkanDriver: fall_back(kReasonNoDriver); break;
      case RendererPlan::DownloadDxvk: {
        set_launch_step_label(ctx_, 2, fmt::format(kStepDxvk, kDxvkVersion));
        Status got = log_dxvk_installed(ensure_dxvk());
        set_launch_step_label(ctx_, 2, kStepOpening);
        // A failed download does not end the launch; its error text becomes the reason given for
        // using DirectX 11.
        if (!got) fall_back(got.error());
        break;
      }
    }
  }

  Result<EngineCommand> prepare() {
    EngineLaunchOptions o;
    o.server_host = r_.server_host;
    o.server_port = r_.server_port;
    // Takes the current choice, not the requested one, so calling prepare again after fall_back
    // gives a different command.
    o.dx11 = use_dx11_;
    o.snap = r_.snap;
    o.snap_easy = r_.snap_easy;
    o.console = r_.console;
    o.resolution = r_.resolution;
    return prepare_engine_launch(engine_, r_.install.folder, o);
  }

  // Steps 11 to 17: at most two starts, the second with DirectX 11.
  std::optional<LaunchFailure> run_engine() {
    for (;;) {
      auto cmd = prepare();
      // Only this error leads to a retry, and it costs no start because nothing has run yet.
      // Another error, or one from the second prepare, ends the launch below.
      if (!cmd && cmd.error() == kVulkanUnavailable && !use_dx11_) {
        fall_back(kReasonNoDxvkFiles);
        cmd = prepare();
      }
      if (!cmd) return LaunchFailure{cmd.error(), true};

      std::error_code ec;
      fs::create_directories(logs_, ec);
      if (!ec) fs::create_directories(storage_, ec);
      if (ec) return LaunchFailure{error_code_text(ec), true};

      // Must happen before the start: the watch judges by boot.txt, and text left from an earlier
      // run could pass for this one's progress or failure. On a fallback the Vulkan attempt's logs
      // become the .prev files.
      for (const char* name : {"boot", "console", "crash-stack"})
        rename_ignoring(logs_ / fmt::format("{}.txt", name), logs_ / fmt::format("{}.prev.txt", name));

      auto started = start(*cmd);
      if (!started) return started.error();
      Process& engine = *started;
      append_launcher_log(fmt::format(kLogStarted, use_dx11_ ? "DirectX 11" : "Vulkan", path_text(cmd->program),
                                      quoted_list(cmd->args)));
      set_launch_stage(ctx_, LaunchProgress::WaitingForGame{});

      WatchEnd end = watch(engine);

      // An engine killed by the launcher is never retried; its message goes straight to the
      // verdict.
      if (!end.launcher_message) {
        const std::string boot = read_boot_log(root_);
        // Decides from the exit code, the boot log and the state so far whether to start again,
        // give up on both renderers or judge the end as usual.
        AfterExit next = after_engine_exit(
            {in_game_, use_dx11_, fell_back_, end.code, renderer_failed_in(boot), first_frame_in(boot)});
        if (next.kind == AfterExit::Kind::FallBack) {
          fall_back(next.reason);  // the capture keeps running
          // Goes back to prepare, so the second start gets a new command, renamed logs and a fresh
          // process.
          continue;
        }
        if (next.kind == AfterExit::Kind::NoRenderer) {
          // This path returns without calling verdict, so the crash file has to be moved here as
          // well.
          rename_ignoring(cmd->working_folder / "crash-stack.txt", logs_ / "crash-stack.txt");
          return LaunchFailure{kNoRenderer, false};
        }
      }
      return verdict(*cmd, end);
    }
  }

  std::expected<Process, LaunchFailure> start(const EngineCommand& cmd) {
    ProcessSpec req;
    req.in = StreamTarget::null();
    if (dry_) {
      std::string text = fmt::format("cwd={}\nprogram={}\n", path_text(cmd.working_folder), path_text(cmd.program));
      for (const auto& a : cmd.args) text += fmt::format("arg={}\n", a);
      for (const auto& [name, value] : cmd.env) text += fmt::format("env {}={}\n", name, value);
      // Records the command that would have run, one item per line: cwd and program first, then an
      // arg line for each argument and an env line for each variable.
      if (auto st = write_file_atomic(logs_ / "launch-dryrun.txt", text); !st)
        return std::unexpected(LaunchFailure{st.error(), true});
      auto exe = system_.own_executable();
      if (!exe) return std::unexpected(LaunchFailure{kOwnExeMissing, true});
      req.program = *exe;
      // The launcher's own program then sleeps in place of the engine, so the watch and the
      // verdict run on a real process. GAME_SECS sets the length, with 6 as the default.
      req.args = {"--dry-sleep", env_get("GAME_SECS").value_or("6")};
      req.out = StreamTarget::null();
      req.err = StreamTarget::null();
      req.console = ConsoleMode::NoWindow;
      auto p = start_process(req);
      if (!p) return std::unexpected(LaunchFailure{p.error(), true});
      return std::move(*p);
    }
    req.program = cmd.program;
    req.args = cmd.args;
    req.cwd = cmd.working_folder;
    req.env = cmd.env;
    if (!cmd.console) {
      const fs::path console = engine_console_log_path(root_);
      // Empties the file before the start, so it holds only this run's output. If it cannot be
      // written the engine is not started. With a visible console this block is skipped and the
      // engine keeps its own output streams.
      if (auto st = write_and_sync(console, ""); !st) return std::unexpected(LaunchFailure{st.error(), true});
      req.out = StreamTarget::to_file(console);
      req.err = StreamTarget::same_as_stdout();
      req.console = ConsoleMode::NoWindow;
    }
    auto p = start_process(req);
    if (!p) return std::unexpected(LaunchFailure{fmt::format(kCannotStart, p.error()), true});
    return std::move(*p);
  }

  // Polls until the process ends or a boot step demands a kill. boot_watch_step makes the
  // decisions; this loop carries them out and remembers in state what has already been done.
  WatchEnd watch(Process& engine) {
    Clock& clock = *ctx_.clock;
    const auto started = clock.now();
    BootWatch state;
    state.in_game = in_game_;
    for (;;) {
      // A zero wait only asks. The outer value is missing when the query fails, the inner one
      // while the engine is still running.
      auto ended = engine.wait_for(std::chrono::milliseconds(0));
      if (!ended) return {};  // its end cannot be read: an unknown code
      if (*ended) return {std::nullopt, **ended};

      // The whole log is read again at each poll, so a line that was half written last time is
      // seen complete now.
      BootStep step = boot_watch_step(state, read_boot_log(root_), clock.now() - started, dry_);
      switch (step.kind) {
        case BootStep::Kind::Wait: break;
        case BootStep::Kind::LogBootError:
          append_launcher_log(step.log_line);
          // Remembered so that later polls, which find the same error in the log, do not write it
          // to the launcher log again.
          state.logged_boot_error = true;
          break;
        case BootStep::Kind::GameReached:
          game_reached();
          state.in_game = true;
          break;
        case BootStep::Kind::Kill:
          // kill_engine also waits for the end, so the engine is gone before its logs are opened
          // or the failure is returned.
          kill_engine(engine);
          append_launcher_log(step.log_line);
          if (step.open_logs) open_engine_logs_folder(root_);
          return {step.failure, std::nullopt};
        case BootStep::Kind::TimeLimit:
          kill_engine(engine);
          // The log is read once more after the kill, so the message rests on the last thing the
          // engine wrote and not on the previous poll.
          return {time_limit_failure(read_boot_log(root_)), std::nullopt};
      }
      clock.sleep(kBootPoll);
    }
  }

  // Called by watch when the boot log shows the game. It gives any held-back fallback notice, then
  // changes the stage; the rest only writes a log line about DXVK.
  void game_reached() {
    announce_fallback();
    set_launch_stage(ctx_, LaunchProgress::GameRunning{});
    in_game_ = true;
    // DXVK serves only the Vulkan mode, so with DirectX 11 or in a dry run there is no version to
    // look for.
    if (use_dx11_ || dry_) return;
    for (const char* name : {"hl_dxgi.log", "hl_d3d11.log"}) {
      auto text = read_file(logs_ / name, kEngineLogFileMax);
      if (!text) continue;
      if (auto version = dxvk_version_in(*text)) {
        append_launcher_log(fmt::format(kLogDxvkLoaded, *version));
        // The first file that names a version is enough. The line after the loop is reached only
        // when neither file does.
        return;
      }
    }
    append_launcher_log(kLogDxvkSilent);
  }

  std::optional<LaunchFailure> verdict(const EngineCommand& cmd, const WatchEnd& end) {
    // Done before any return, so the crash file lands beside the other logs whether the launcher
    // or the engine itself ended the run.
    rename_ignoring(cmd.working_folder / "crash-stack.txt", logs_ / "crash-stack.txt");
    if (end.launcher_message) {
      append_launcher_log(fmt::format(kLogStoppedByLauncher, end.launcher_message->text));
      return end.launcher_message;
    }
    append_launcher_log(fmt::format(kLogExited, exit_code_log_text(end.code)));

    // The engine's settings may now name the other renderer; the window saves it.
    RendererChoice choice = engine_renderer_choice(root_);
    // Example: started with Vulkan, but the engine's settings now say DirectX 11, so true is
    // recorded. A choice that is not set, or equals the renderer in use, changes nothing.
    if (choice != RendererChoice::NotSet && (choice == RendererChoice::Dx11) != use_dx11_) {
      set_engine_renderer_used(ctx_, choice == RendererChoice::Dx11);
      ctx_.repaint.request();
    }

    const std::string boot = read_boot_log(root_);
    ExitVerdict v = exit_verdict(end.code, dry_, reached_menu_in(boot), first_frame_in(boot));
    if (v.normal) {
      if (!v.log_line.empty()) append_launcher_log(v.log_line);
      return std::nullopt;
    }
    // The copies have names the renaming in run_engine does not touch, so the next launch leaves
    // them in place. A later failure overwrites them.
    copy_ignoring(logs_ / "boot.txt", logs_ / "boot-erro.txt");
    copy_ignoring(logs_ / "console.txt", logs_ / "console-erro.txt");
    append_launcher_log(fmt::format(kLogErrorCopies, path_text(logs_)));
    open_engine_logs_folder(root_);
    return LaunchFailure{v.message, true};
  }

  const PlayContext& ctx_;
  // Both this and engine_, which points into it, are only borrowed from the caller.
  const launch_request& r_;
  const EngineLaunchSystem& system_;
  const EngineInstall& engine_;
  const fs::path root_, logs_, storage_;
  const bool dry_;
  bool use_dx11_;
  bool fell_back_ = false;
  // Kept on the object rather than in watch because after_engine_exit needs it once the watch has
  // returned.
  bool in_game_ = false;
  // Filled by fall_back and emptied by announce_fallback, so the notice appears at most once per
  // fallback. If the launch fails first it is never shown.
  std::optional<std::string> fallback_reason_;  // not yet announced
};

}  // namespace

EngineLaunchSystem real_engine_launch_system() {
  // The system queries are passed as functions so that launch_engine_with can run with other
  // answers than those of the real machine.
  return {[] { return is_process_running(kSteamProcess); }, [] { return has_vulkan_driver(); },
          [] { return has_vc2013_runtime(); }, [] { return current_exe_path(); }};
}

void launch_engine(const PlayContext& ctx, const launch_request& request) {
  launch_engine_with(ctx, request, real_engine_launch_system());
}

void launch_engine_with(const PlayContext& ctx, const launch_request& request, const EngineLaunchSystem& system) {
  // Without an engine nothing happens and no message is set. The constructor relies on this check.
  if (!request.engine) return;
  EngineRoad(ctx, request, system).run();
}

void record_dx11_fallback(const PlayContext& ctx, std::string_view reason) {
  append_launcher_log(fmt::format(kLogFallBack, reason));
  {
    auto w = lock_work_state(ctx.work);
    // True stands for DirectX 11 here. It is set at the moment of the fallback, before it is known
    // whether the second start works.
    w->renderer_used = true;
  }
  ctx.repaint.request();
}

void announce_dx11_fallback(const PlayContext& ctx, std::string_view reason) {
  {
    auto w = lock_work_state(ctx.work);
    w->notice = fmt::format(kFallBackNotice, reason);
  }
  ctx.repaint.request();
}

void kill_engine(Process& engine) {
  // The kill alone does not mean the process has gone; the wait that follows does, and it blocks
  // until then.
  engine.kill(1);
  (void)engine.wait();
}

void open_engine_logs_folder(const fs::path& root) {
  std::error_code ec;
  // Creates the folder first so there is something to open even if no log was written. An error is
  // ignored, as this is only a help after a failure.
  fs::create_directories(root / "logs", ec);
  open_in_explorer(path_text(root / "logs"));
}

}  // namespace tl

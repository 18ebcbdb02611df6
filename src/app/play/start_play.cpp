/*
 * Turns a press of the play button into either a refusal or a running launch. start_play copies
 * the frame's snapshot and flags into PlayInputs, and check_play reaches a verdict from that copy
 * alone. Only a PlayGo leads on to a launch request, a fresh launch record and a worker running
 * play_job. The step labels are derived from the finished request, so the page describes the same
 * road the worker was given. Shared state is reached through brief lock_work_state calls, while
 * the snapshot is read without a lock.
 */
#include "app/play/start_play.h"

#include <utility>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/page_area.h"
#include "core/fatal.h"
#include "engine/resolution.h"
#include "launch/engine_build_job.h"
#include "platform/thread.h"

namespace tl {

namespace {

ModalMessage no_game_message() {
  return {"Não achei o Brawlhalla",
          "Abra **Opções** e clique em **ALTERAR** na pasta do jogo pra escolher onde ele está instalado."};
}

ModalMessage foreign_mod_message() {
  return {"O jogo está com outro mod",
          "O arquivo principal do jogo (**BrawlhallaAir.swf**) foi mudado por outra ferramenta, não pelo Tamberlune. "
          "Abrir assim no servidor oficial pode dar ban.\n\n"
          "Desfaça esse mod pela ferramenta dele, ou use **Steam > Propriedades > Arquivos instalados > Verificar "
          "integridade** (isso também desfaz outros mods do jogo)."};
}

// Anything other than "snap" and "perf" gets the last label; of the values play_variant returns,
// that is "perf-snap".
std::string patch_label(const std::optional<std::string>& variant) {
  if (!variant) return "Jogo original, sem patches";
  if (*variant == "snap") return "Aplicando o snap dash";
  if (*variant == "perf") return "Aplicando patches sem snap dash";
  return "Aplicando patches com snap dash";
}

}  // namespace

// The order of the guards decides the outcome. A missing install refuses on every road, the Normal
// road returns before any engine state is read, and a known engine wins over whatever the build
// record says.
std::variant<PlayRefusal, PlayGo> check_play(const PlayInputs& in) {
  if (!in.install) return PlayRefusal{no_game_message(), std::nullopt, false};
  // A file still passes when it carries a patched_variant, even with other_mod set. A game_file
  // that holds no SwfInspection passes too, because get_if then yields null.
  if (const auto* swf = std::get_if<SwfInspection>(&in.game_file);
      swf && in.flags.official && swf->other_mod && !swf->patched_variant)
    return PlayRefusal{foreign_mod_message(), std::nullopt, false};
  if (in.flags.official || !in.flags.engine_client) return PlayGo{false, std::nullopt};
  if (in.engine) return PlayGo{true, std::nullopt};
  const auto& state = in.build.state;
  // An unfinished build does not block playing: the launch falls back to the Normal road and the
  // toast tells the player why.
  if (std::holds_alternative<BuildProgress::Running>(state) || std::holds_alternative<BuildProgress::Paused>(state))
    return PlayGo{false, "Jogando no Normal enquanto a engine fica pronta."};
  if (std::holds_alternative<BuildProgress::NotSupported>(state))
    return PlayRefusal{ModalMessage{"Engine nova",
                                    "Essa versão do jogo ainda não tem suporte na engine; use o cliente **Normal** "
                                    "por enquanto. Quando sair o suporte, é só escolher **ENGINE** de novo."},
                       std::nullopt, false};
  if (std::holds_alternative<BuildProgress::Unavailable>(state))
    return PlayRefusal{std::nullopt, "Engine nova: chega numa próxima atualização.", false};
  // Reached by the build states not tested above. This is the one refusal that also asks
  // start_play to spawn the engine build.
  return PlayRefusal{std::nullopt, "Preparando a engine no teu PC. Acompanhe na faixa de cima.", true};
}

std::optional<std::string> play_variant(const PlayFlags& flags) {
  if (flags.official) return std::nullopt;
  // The pair has to be tested before the single flags, since either of those would also match when
  // both are on.
  if (flags.snap && flags.perf) return "perf-snap";
  if (flags.perf) return "perf";
  if (flags.snap) return "snap";
  return std::nullopt;
}

// Host and port come from the same source, so a host from the settings is not combined with the
// manifest's port.
GameServer choose_game_server(const Settings& settings, const std::optional<GameServer>& manifest) {
  if (get_setting(settings, "server_host") || !manifest) return {server_host(settings), server_port(settings)};
  return *manifest;
}

launch_request build_launch_request(const PlayInputs& in, bool engine, const Settings& settings,
                                    const std::optional<GameServer>& manifest) {
  launch_request r;
  if (in.install) r.install = *in.install;
  GameServer server = choose_game_server(settings, manifest);
  r.server_host = std::move(server.host);
  r.server_port = server.port;
  // This follows the verdict, not flags.engine_client: when a build is still running the flag is
  // true, yet the request must carry no engine.
  if (engine) r.engine = in.engine;
  r.variant = play_variant(in.flags);
  r.resolution = engine_resolution(settings);
  r.official = in.flags.official;
  // Byte compare: only the exact word picks Vulkan.
  auto renderer = get_setting(settings, "engine_renderer");
  r.dx11 = !(renderer && *renderer == "vulkan");
  r.snap = in.flags.snap;
  // The easy variant counts only together with snap; a leftover snap_easy flag alone has no
  // effect.
  r.snap_easy = in.flags.snap_easy && in.flags.snap;
  r.console = in.flags.console;
  return r;
}

// play_button_view picks a label by the launch's step index and draws one mark per label, so both
// the order and the number of entries matter: three for the engine or official road, four for the
// Normal one.
std::vector<std::string> launch_step_labels(const launch_request& r) {
  if (r.engine) return {"Conferindo o jogo e a Steam", "Preparando a engine", "Abrindo a engine"};
  if (r.official)
    return {"Conferindo os arquivos do jogo", "Devolvendo os arquivos originais",
            r.install.is_ubisoft ? "Abrindo pelo Ubisoft Connect" : "Abrindo pela Steam"};
  return {"Procurando atualização", "Conferindo os arquivos do jogo", patch_label(r.variant), "Abrindo o jogo"};
}

void start_play(App& app, Gui& gui, double now) {
  PlayInputs in;
  in.install = app.snapshot.selected_install;
  in.game_file = app.snapshot.game_file;
  in.engine = app.snapshot.engine_info;
  in.build = app.snapshot.build_progress;
  in.flags = PlayFlags{app.play.official, app.play.engine_client, app.play.snap, app.play.snap_easy, app.play.engine_console, app.play.perf};

  auto verdict = check_play(in);
  if (auto* refusal = std::get_if<PlayRefusal>(&verdict)) {
    // The three parts are independent, so one refusal can show a toast and start the build as
    // well.
    if (refusal->modal) lock_work_state(app.work)->modal_message = refusal->modal;
    if (refusal->toast) show_toast(app, now, *refusal->toast);
    if (refusal->build_engine)
      spawn_engine_build_job(app.work, gui.repaint_handle(), get_setting(app.settings, "engine_dir"), true);
    return;
  }
  const PlayGo& go = std::get<PlayGo>(verdict);
  if (go.toast) show_toast(app, now, *go.toast);

  // The server is copied out and the lock is released at the end of the statement, before the
  // request is built.
  std::optional<GameServer> manifest = lock_work_state(app.work)->game_server;
  app.game_seen_at.reset();
  launch_request request = build_launch_request(in, go.engine, app.settings, manifest);

  LaunchProgress launch;
  launch.steps = launch_step_labels(request);
  launch.official = request.official;
  // The record is published before the worker exists; done afterwards, this assignment could
  // overwrite what the worker had already written there.
  lock_work_state(app.work)->launch = std::move(launch);
  gui.repaint_handle().request();

  PlayContext ctx{app.work, gui.repaint_handle()};
  // The lambda is mutable so that its captures can be moved into play_job; in a const call
  // operator std::move would only copy them.
  if (!spawn_worker([request = std::move(request), ctx = std::move(ctx)]() mutable {
        play_job(std::move(request), std::move(ctx));
      }))
    fatal("the play thread could not be started");
}

}  // namespace tl

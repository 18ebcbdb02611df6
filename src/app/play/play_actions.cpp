/*
 * Carries out what the player clicked on the play page, one action after another on the window
 * thread. Each action changes App's fields or settings first and saves them, then shows its toast
 * or starts a worker, so a later action of the same frame already sees the new values. Work shared
 * with other threads goes through the locked WorkState. settle_play_page runs before the page is
 * drawn, so the drawing never sees a launch that has ended or a client the engine cannot serve.
 */
#include "app/play/play_actions.h"

#include <string>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/page_area.h"
#include "app/play/play_button.h"
#include "app/play/play_options.h"
#include "app/play/play_page.h"
#include "app/play/start_play.h"
#include "app/play/window_fix.h"
#include "core/fatal.h"
#include "launch/engine_build_job.h"
#include "platform/thread.h"

namespace tl {

namespace {

namespace pa = play_action;

// Starts with a space because it is appended straight after a finished sentence.
constexpr const char* kNextStart = " Vale na próxima vez que a engine abrir.";

void save_setting(App& app, std::string_view key, std::string_view value) {
  set_setting_text(app.settings, key, value);
  save_settings(app.settings);
}

// The toast a switch of the ENGINE column says; none for the NORMAL column's.
std::string flip_toast(const App& app, pa::Flag flag) {
  // Reads the flags as they stand, so it must be called after the flip to name the new state.
  if (flag == pa::Flag::snap) return std::string(app.play.snap ? "Snap dash ligado." : "Snap dash desligado.") + kNextStart;
  return app.play.snap_easy ? "Snap dash fácil: janela maior pra acertar. Só com quem também escolheu o fácil."
                       : "Snap dash fácil desligado: snap dash normal.";
}

void apply_one(App& app, Gui& gui, double now, const PlayAction& action) {
  const Repaint& repaint = gui.repaint_handle();
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, pa::PickMode>) {
          app.play.official = a.official;
          save_launcher_settings(app);
        } else if constexpr (std::is_same_v<T, pa::PickStore>) {
          app.play.want_steam = a.steam;
          save_launcher_settings(app);
          // The worker outlives this call, so it captures copies; a reference to the action or to
          // app would dangle.
          if (!spawn_worker([work = app.work, repaint, steam = a.steam] { redetect_game_job(work, repaint, steam); }))
            fatal("the game inspection thread could not be started");
        } else if constexpr (std::is_same_v<T, pa::PickClient>) {
          // client_pick only decides; each optional it fills is carried out below, and an empty
          // one changes nothing.
          ClientPick pick = client_pick(a.engine, app.play.engine_client, app.snapshot.build_progress);
          if (pick.modal) lock_work_state(app.work)->modal_message = pick.modal;
          if (pick.toast) show_toast(app, now, *pick.toast);
          if (pick.engine_client) {
            app.play.engine_client = *pick.engine_client;
            save_setting(app, "client", app.play.engine_client ? "engine" : "normal");
          }
          // Comes after the client is saved: the choice of ENGINE stands while the build is still
          // under way.
          if (pick.build_engine)
            spawn_engine_build_job(app.work, repaint, get_setting(app.settings, "engine_dir"), true);
        } else if constexpr (std::is_same_v<T, pa::Flip>) {
          bool& flag = a.flag == pa::Flag::snap ? app.play.snap : a.flag == pa::Flag::perf ? app.play.perf : app.play.snap_easy;
          flag = !flag;
          save_launcher_settings(app);
          if (a.say) show_toast(app, now, flip_toast(app, a.flag));
        } else if constexpr (std::is_same_v<T, pa::Step>) {
          // The two-state steppers pass the current state and get its opposite, ignoring a.step; a
          // renderer setting that is missing or unknown counts as DirectX 11.
          const SettingChange change =
              a.which == pa::Stepper::renderer
                  ? renderer_switch(get_setting(app.settings, "engine_renderer") != std::optional<std::string>("vulkan"))
              : a.which == pa::Stepper::fit ? fit_switch(engine_res_custom_setting(app.settings).stretch)
                                            : resolution_step(app.settings, a.step);
          save_setting(app, change.key, change.value);
          show_toast(app, now, change.toast);
        } else if constexpr (std::is_same_v<T, pa::CommitCustom>) {
          const EngineResolution custom = engine_res_custom_setting(app.settings);
          CustomCommit c = commit_custom_resolution(app.res_width_text, app.res_height_text, custom);
          if (c.write) save_setting(app, "engine_res_custom", *c.write);
          // A rejected size puts the stored one back into both fields, even if just one was wrong.
          if (c.reset_fields) {
            app.res_width_text = std::to_string(custom.width);
            app.res_height_text = std::to_string(custom.height);
          }
          if (c.toast) show_toast(app, now, *c.toast);
        } else if constexpr (std::is_same_v<T, pa::FixWindow>) {
          prepare_window_fix(app, now);
        } else if constexpr (std::is_same_v<T, pa::Play>) {
          start_play(app, gui, now);
        }
      },
      action);
}

}  // namespace

void settle_play_page(App& app, Gui& gui, double now) {
  take_finished_launch(app, gui, now);
  // Clearing engine_client makes this condition false on the next frame, so the modal is posted
  // once and not on every frame.
  if (app.play.engine_client && std::holds_alternative<BuildProgress::NotSupported>(app.snapshot.build_progress.state)) {
    app.play.engine_client = false;
    save_setting(app, "client", "normal");
    lock_work_state(app.work)->modal_message = engine_not_supported_message();
  }
}

void apply_play_actions(App& app, Gui& gui, double now, const PlayActions& actions) {
  for (const PlayAction& a : actions) apply_one(app, gui, now, a);
}

}  // namespace tl

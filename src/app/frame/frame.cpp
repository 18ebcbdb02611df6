// One frame of the window, in this order:
//   time, test hooks; the WorkState exchange (one lock, copies only),
//   update-card demo, notice to toast; close handling; theme, background;
//   dialog flag, play hours, hours page gone -> play; rail, strip and page;
//   clip player; dialogs or update card; views, toast, splash, after-splash
//   actions; report form; theme save
// Files are written only after the lock is released.
#include <imgui.h>

#include <array>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/clips/clip_player_overlay.h"
#include "app/frame/closing.h"
#include "app/frame/dialogs.h"
#include "app/pages/hours_refresh.h"
#include "app/frame/page_area.h"
#include "app/play/play_button.h"
#include "app/play/play_page.h"
#include "app/frame/rail.h"
#include "app/frame/settled.h"
#include "app/report/report_handoff.h"
#include "app/report/report_ui.h"
#include "app/frame/splash.h"
#include "app/frame/status_strip.h"
#include "app/frame/toast.h"
#include "app/frame/whats_new.h"
#include "comunidade/store.h"
#include "core/settings.h"
#include "engine/builder.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "platform/env.h"

namespace tl {

namespace {

const ImVec2 kWindowSize(1060, 700);

void run_hooks(App& app, Gui& gui, double now) {
  HookEnv env = HookEnv::read();
  // A screenshot that waits for the settled frame is taken at the frame's end.
  if (env_is_set("TAMBERLUNE_SHOT_SETTLED")) env.shot.reset();
  // Counted from the first frame: how long the window took to open is no
  // part of what a script waits for.
  HookActions hooks = run_frame_hooks(app.hooks, env, hook_time(now));
  if (hooks.screenshot_path) gui.screenshot(*hooks.screenshot_path);
  if (hooks.close) gui.close();
  if (hooks.repaint_after_s) gui.request_repaint_after(*hooks.repaint_after_s);
  if (hooks.scroll_fired) app.pending_scroll = hooks.scroll;
  if (hooks.print_timing) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - app.started_at).count();
    std::string line = first_frame_line(ms);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  // Where an idle window can be measured from: the start-up is over, the
  // splash has gone, and this frame, which the GL driver still has to
  // rasterise, is on screen (frame_shown).
  if (app.hooks.ready_pending && app.splash.no_splash && app.snapshot.startup_done) {
    app.hooks.ready_pending = false;
    app.hooks.ready_due = env_is_set("TAMBERLUNE_TIMING");
  }
}

void exchange(App& app) {
  FrameExchange x;
  {
    auto w = lock_work_state(app.work);
    x = exchange_work_state(*w, app.play.want_steam);
  }
  app.snapshot = std::move(x.snapshot);
  if (x.notice) app.notice = std::move(x.notice);  // an unread notice of the window is dropped
  bool save = false;
  if (x.renderer_used) {
    set_setting_text(app.settings, "engine_renderer", renderer_setting(*x.renderer_used));
    save = true;
  }
  // A job's folder change lands in the window's one list, saved with it.
  if (apply_settings_changes(app.settings, std::move(x.settings_changes))) save = true;
  if (save) save_settings(app.settings);
}

void handle_close(App& app, Gui& gui, double now) {
  CloseActions a = close_actions(CloseInput{gui.close_requested(), app.snapshot.launch, app.game_seen_at.has_value(),
                                            app.close_mode, app.hidden_for_game});
  if (a.cancel_close) gui.cancel_close();
  if (a.set_exit_after_game) lock_work_state(app.work)->exit_after_game = true;
  if (a.hide) {
    gui.hide();
    app.hidden_for_game = true;
  }
  if (a.mark_game_seen) app.game_seen_at = now;
  if (a.close) gui.close();
  if (a.minimise) gui.minimise();
  if (a.clear_game_seen) app.game_seen_at.reset();
  if (a.restore_and_focus) {
    gui.restore();
    gui.focus();
  }
  if (a.show_again) {
    // The play failed while the window was hidden for it: the window comes
    // back with the failure instead of the process ending unseen, and it
    // no longer ends after a game.
    lock_work_state(app.work)->exit_after_game = false;
    app.hidden_for_game = false;
    app.page = Page::play;
    gui.focus();
  }
}

void after_splash(App& app, Gui& gui) {
  if (app.after_splash_done) return;
  if (!app.snapshot.startup_done && !env_is_set("TAMBERLUNE_NO_SPLASH")) return;
  app.after_splash_done = true;
  if (!app.report_notice) report_previous_launcher_crash(app);
  if (env_is_set("TAMBERLUNE_REPORT")) open_report_form(app, gui, "");
}

void save_theme(App& app) {
  const ImGuiIO& io = ImGui::GetIO();
  std::array<bool, 5> down{};
  for (std::size_t i = 0; i < down.size(); ++i) down[i] = io.MouseDown[i];
  if (!theme_save_due(app.theme_dirty, down)) return;
  app.theme_dirty = false;
  set_setting(app.settings, "skin", app.skin);
  set_setting(app.settings, "color", color_to_hex(app.color));
  save_settings(app.settings);
}

}  // namespace

void apply_update_demo(WorkSnapshot& snapshot, std::optional<std::string_view> demo, const std::string& version) {
  if (!demo) return;
  snapshot.offered_version = version;
  UpdateStatus status;
  if (*demo == "ready") status.state = UpdateStatus::Installed{version};
  else if (*demo == "restart") status.state = UpdateStatus::Restarting{version};
  else status.state = UpdateStatus::Downloading{"o launcher " + version, 47185920, 104857600};
  snapshot.update_status = status;
}

void frame_shown(App& app) {
  upload_start_portraits(app);
  if (!std::exchange(app.hooks.ready_due, false)) return;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - app.started_at).count();
  std::fputs(ready_line(ms).c_str(), stderr);
  std::fflush(stderr);
}

void update(App& app, Gui& gui) {
  // Time and test hooks.
  const double now = gui.time();
  run_hooks(app, gui, now);
  begin_settle_frame();

  // The WorkState exchange, the update-card demo, the notice to toast.
  exchange(app);
  auto demo = env_get("TAMBERLUNE_DEMO_UPD");
  apply_update_demo(app.snapshot, demo ? std::optional<std::string_view>(*demo) : std::nullopt,
                    app.builtin_first_version);
  if (auto text = std::exchange(app.notice, std::nullopt)) show_toast(app, now, *text);
  if (auto text = take_state_set_aside_notice()) show_toast(app, now, *text);

  // Close handling.
  handle_close(app, gui, now);

  // Theme and background, on the canvas of the window's one host window.
  Canvas& canvas = *app.canvas;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(kWindowSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  canvas.begin_frame(ImGui::GetWindowDrawList(), {{0, 0}, kWindowSize}, now, ImGui::GetIO().MousePos);
  const Theme theme = build_theme(app.color, official_factor(canvas.animations(), app.play.official, now));
  const Painter window = canvas.painter(Layer::normal);
  paint_rect(window, {{0, 0}, kWindowSize}, theme.bg);

  // Dialog flag, play hours, and no hours page without the service.
  refresh_play_hours(app, gui, now);
  if (app.page == Page::hours && !hours_available(*app.hours.shared)) app.page = Page::play;

  // Rail, strip and the page.
  apply_rail_action(app, gui, draw_rail(app, gui, theme, now));
  if (draw_status_strip(app, gui, theme, now))
    cancel_engine_builder(*app.work);  // waits for the builder's "cancel" on this thread
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  if (app.page == Page::play) {
    play_page(app, ui, gui, window, theme, official_factor(canvas.animations(), app.play.official, now), now);
  } else if (const auto tab = draw_page_area(app, gui, theme, app.page, now)) {
    go_to_page(app, *tab);  // a header tab
    gui.request_repaint_after(0);
  }

  // The clip player, over the page.
  clip_player_overlay(app, gui, theme, now);

  // Dialogs, or else the launcher update card.
  apply_overlay_action(app, gui, now, draw_dialogs_or_update_card(app, ui, gui, theme, now));

  // The views, the automatic start, the toast and the splash; the actions
  // after the splash once, and the report notice.
  const WhatsNewClose whats_new = draw_whats_new(app, gui, theme, now);
  const bool close_license = draw_license_view(app, gui, theme, now);
  apply_view_closes(app, gui, whats_new, close_license);
  run_autoplay(app, gui, now);
  draw_toast(app, gui, theme, now);
  draw_splash(app, gui, theme, now);
  after_splash(app, gui);
  apply_notice_action(app, gui, now, draw_report_notice(app, ui, theme));

  // The report form, over everything.
  draw_report_form(app, gui, theme);

  // Theme save.
  save_theme(app);

  if (canvas.animations().busy()) gui.request_repaint_after(0);
  end_settle_frame(app, gui, now);
  canvas.end_frame();
  ImGui::End();
}

}  // namespace tl

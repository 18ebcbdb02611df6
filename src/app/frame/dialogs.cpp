// [SECTION] index: rules (dialog priority, texts, answers, update card,
// autoplay, notice), the modal dialogs, the update card, the automatic start,
// the report notice.
#include "app/frame/dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/page_area.h"
#include "app/play/play_button.h"
#include "app/report/report_handoff.h"
#include "app/play/start_play.h"
#include "core/paths.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "game/detection.h"
#include "platform/env.h"
#include "platform/shell.h"
#include "report/report_form.h"

namespace tl {

namespace {

// The whole window in points. Overlays dim it and claim its input, and their panels are centred on
// y 350, half its height.
const Rect kWindow{{0, 0}, {1060, 700}};

// Geometry, window points. A dialog's panel spans 356 to 904 with its body
// wrapped at 500 and its buttons ending at 880, 10 apart, 54 above the
// panel's bottom; the report notice spans 346 to 914.
constexpr float kDialogLeft = 356, kDialogRight = 904, kDialogWrap = 500, kDialogButtonsRight = 880;
constexpr float kButtonGap = 10, kButtonsUp = 54;
// Both wraps are the panel's width less 24 on either side: 904 - 356 - 48 = 500 and 914 - 346 - 48
// = 520. The 24 is written out in paint_overlay_panel, so a new margin there has to be carried
// over here.
constexpr float kNoticeLeft = 346, kNoticeRight = 914, kNoticeWrap = 520, kNoticeButtonsRight = 890;
constexpr float kNoticeMoreX = 370;  // O QUE É ENVIADO, at the panel's inner left
// The update card: from x 654 to the column's right edge, from y 98; its
// icon square at 670 to 710, its texts from 724 and its link ending at 1022.
constexpr float kCardLeft = 654, kCardTop = 98, kCardIconLeft = 670, kCardIconRight = 710, kCardTextX = 724;
constexpr float kCardLinkRight = 1022;

constexpr const char* kCloseFirst = "Feche o jogo primeiro.";
constexpr const char* kNoticeText =
    "Pra gente achar e arrumar bugs mais rápido, o launcher manda relatórios de erro: versões, sistema e o log do "
    "erro. Nada de senha, email, arquivos ou conversas. Dá pra desligar quando quiser em Opções.";

// The environment switch counts as a finished splash at once, without waiting for startup_done.
bool splash_gone(const App& app) { return app.snapshot.startup_done || env_is_set("TAMBERLUNE_NO_SPLASH"); }

// The dim and the input blocker of an overlay, on the foreground layer.
Painter overlay_painter(App& app) {
  Canvas& canvas = *app.canvas;
  canvas.claim_input(Layer::foreground, kWindow);
  Painter p = canvas.painter(Layer::foreground);
  // The dim has to be painted before the caller's panel, which goes on the same layer and would
  // otherwise be covered by it.
  paint_rect(p, kWindow, kOverlayDim);
  return p;
}

// A panel of width 548 or 568 centred on y 350 around a markup body: the
// title at (left + 24, top + 24), the body at (left + 24, top + 64); returns
// the panel.
Rect paint_overlay_panel(const Painter& p, float left, float right, std::string_view title, std::string_view body,
                         float wrap, Color border, const Theme& theme) {
  auto galley = p.type().layout(markup_job(body, 14, kTextColor, theme.accent_live, wrap, 20.0f));
  // 64 above the body and 80 below it. With the buttons 54 above the bottom, 26 stay free between
  // text and buttons: a body 200 tall gives a panel of 344, from y 178 to 522, text ending at 442
  // and buttons starting at 468.
  const float h = galley->size.y + 144;
  const Rect panel{{left, 350 - h / 2}, {right, 350 + h / 2}};
  paint_rect(p, panel, theme.panel_dark);
  paint_rect_inner_outline(p, panel, 2, border);
  paint_text(p, {left + 24, panel.min.y + 24}, {Anchor::left, Anchor::top}, title, TextWeight::disp, 22, kTextColor, 0);
  paint_galley(p, {left + 24, panel.min.y + 64}, *galley);
  return panel;
}

}  // namespace

// ---- [SECTION] Rules ----

DialogKind pending_dialog(bool fix_request, bool changed_file, bool message) {
  // One dialog at a time. The first one waiting in this order wins; the others stay in their own
  // state and come up on a later frame, once it has been answered.
  if (fix_request) return DialogKind::repair;
  if (changed_file) return DialogKind::changed_file;
  if (message) return DialogKind::message;
  return DialogKind::none;
}

// The repair request lives in App itself, the other two in the frame's snapshot of the work state.
// That is why answer_dialog clears those two in both the live state and the snapshot.
DialogKind pending_dialog(const App& app) {
  return pending_dialog(app.window_fix_request.has_value(), app.snapshot.classic_launch.has_value(),
                        app.snapshot.modal_message.has_value());
}

// Index 0 is the left button and 1 the right one. answer_dialog and repair_answer go by these
// numbers, so swapping a pair here swaps what the buttons do. The flag is passed on as the
// button's danger look.
std::array<DialogButton, 2> dialog_buttons(DialogKind kind) {
  switch (kind) {
    case DialogKind::repair: return {{{"CANCELAR", false}, {"CORRIGIR AGORA", true}}};
    case DialogKind::changed_file: return {{{"MANTER O ATUAL", false}, {"VOLTAR O DE ANTES", true}}};
    case DialogKind::message:
    case DialogKind::none: break;
  }
  return {{{"REPORTAR PROBLEMA", false}, {"ENTENDI", false}}};
}

std::string digest_head(std::string_view digest) {
  // Twelve bytes, and only when they end on a character boundary.
  if (digest.size() < 12) return "?";
  // In UTF-8 a byte of the form 10xxxxxx continues a character. If the 13th byte is one, cutting
  // after the 12th would split that character, as with an "é" (C3 A9) on bytes 12 and 13, so the
  // result is "?". A digest of exactly twelve bytes has no 13th to test.
  if (digest.size() > 12 && (static_cast<unsigned char>(digest[12]) & 0xC0) == 0x80) return "?";
  return std::string(digest.substr(0, 12));
}

std::string repair_body(const WindowFixRequest& r) {
  return fmt::format(
      "O cliente **Normal** está com a janela quebrada (DXError 80070057). Vou copiar a pasta inteira para um backup "
      "e depois apagar:\n\n`{}`\n\n**Backup:** `{}`\n\n{}\n\nO **BrawlhallaAir.swf** e os patches não são tocados. "
      "Use **janela sem borda** em vez de tela cheia exclusiva; evite Alt+Tab e mudar a resolução durante o "
      "carregamento. O cliente **Engine** não usa esse DirectX antigo.\n\nAbra o jogo de novo depois.",
      path_text(r.delete_target), path_text(r.backup_folder), r.note);
}

std::string changed_file_body(std::string_view digest) {
  return fmt::format(
      "O **BrawlhallaAir.swf** não é mais o que o Tamberlune deixou: o jogo atualizou ou outro mod mexeu nele (hash "
      "`{}`). Nada foi sobrescrito.\n\n**Manter o atual**: fica como está e o launcher esquece a cópia guardada.\n"
      "**Voltar o de antes**: põe de volta o arquivo exato que estava aí antes do Tamberlune.",
      digest_head(digest));
}

// Only button 1, CORRIGIR AGORA, can lead to the job, because the job deletes a folder of the
// game; it is refused while a launch is under way or the game runs. Every other index drops the
// request.
RepairAnswer repair_answer(int button, bool launch_under_way, bool game_running) {
  if (button != 1) return RepairAnswer::drop;
  if (launch_under_way || game_running) return RepairAnswer::close_game_first;
  return RepairAnswer::start_job;
}

void answer_dialog(App& app, Gui& gui, DialogKind kind, int index, double now) {
  const Repaint repaint = gui.repaint_handle();
  switch (kind) {
    case DialogKind::repair: {
      // Taken out before the answer is judged, so the dialog closes whatever was clicked; after
      // "close the game first" the repair has to be requested anew. The request must be present,
      // which holds when kind comes from pending_dialog in the same frame.
      WindowFixRequest request = std::move(*app.window_fix_request);
      app.window_fix_request.reset();
      const bool busy = launch_under_way(app.snapshot.launch);
      // The search for a running game is made only when it can change the answer: not for
      // CANCELAR, and not when a launch already settles it.
      switch (repair_answer(index, busy, index == 1 && !busy && is_game_running())) {
        case RepairAnswer::drop: break;
        case RepairAnswer::close_game_first: show_toast(app, now, kCloseFirst); break;
        case RepairAnswer::start_job:
          // Refused without a word when another maintenance job runs.
          (void)start_maintenance_job(app.work, [request = std::move(request), work = app.work, repaint,
                                                 steam = app.play.want_steam]() mutable {
            // The job owns its request and its copies of the handles, since it may still run after
            // this function has returned; the lambda is mutable so that the request can be moved
            // on.
            fix_game_window_job(std::move(request), work, repaint, steam);
          });
          break;
      }
      break;
    }
    case DialogKind::changed_file: {
      // Taken from the live state in one statement; the temporary that lock_work_state returns is
      // gone at its end, before the job is started. The snapshot's copy is cleared as well, or
      // pending_dialog would go on reporting the question for the rest of this frame.
      std::optional<ClassicLaunchQuestion> question = std::exchange(lock_work_state(app.work)->classic_launch, std::nullopt);
      app.snapshot.classic_launch.reset();
      // The snapshot can be older than the live state, so the question may already be gone; then
      // no job is started.
      if (!question) break;
      (void)start_maintenance_job(app.work, [q = std::move(*question), work = app.work, repaint, steam = app.play.want_steam,
                                             restore = index == 1]() mutable {
        // Both buttons lead here: VOLTAR O DE ANTES passes restore true, MANTER O ATUAL false.
        restore_previous_game_file_job(std::move(q), restore, work, repaint, steam);
      });
      break;
    }
    case DialogKind::message: {
      std::optional<ModalMessage> message = std::exchange(lock_work_state(app.work)->modal_message, std::nullopt);
      app.snapshot.modal_message.reset();
      // REPORTAR PROBLEMA opens the form already holding the message, such as "Title: text".
      // ENTENDI only closes the dialog.
      if (message && index == 0) open_report_form(app, gui, fmt::format("{}: {}", message->title, message->text));
      break;
    }
    case DialogKind::none: break;
  }
  // Reached for every kind and answer, so the window is redrawn without the dialog even when no
  // job was started.
  repaint.request();
}

std::optional<UpdateCardView> update_card_view(const std::optional<std::string>& offered,
                                               const std::optional<UpdateStatus>& status) {
  if (!offered || !status) return std::nullopt;
  using B = UpdateCardView::Bar;
  if (const auto* d = std::get_if<UpdateStatus::Downloading>(&status->state)) {
    // Other downloads report through the same status; only one whose description starts with "o
    // launcher" belongs on this card.
    if (!d->what.starts_with("o launcher")) return std::nullopt;
    // An unknown total gives a moving bar, and leaving here also keeps the divisions below from
    // dividing by zero.
    if (d->total == 0) return UpdateCardView{"Baixando…", B::indeterminate, 0};
    // Whole percent, rounded down and capped: 50 of 150 bytes gives 33, 300 of 200 gives 100. The
    // fraction beside it is not capped here; draw_update_card limits it to 1.
    const std::uint64_t pct = std::min<std::uint64_t>(d->done * 100 / d->total, 100);
    return UpdateCardView{fmt::format("Baixando… {}%", pct), B::fraction, float(double(d->done) / double(d->total))};
  }
  if (std::holds_alternative<UpdateStatus::Installed>(status->state))
    return UpdateCardView{"Pronta · entra quando você reabrir o launcher", B::none, 0};
  if (std::holds_alternative<UpdateStatus::Restarting>(status->state))
    return UpdateCardView{"Baixada e conferida · reiniciando…", B::fraction, 1};
  return std::nullopt;
}

// Asked again each frame until it holds. A launch or an open dialog only postpones the start,
// because run_autoplay keeps the wish until this returns true.
bool autoplay_due(const AutoplayInputs& in) {
  if (!in.autoplay || !in.installs_known || !in.game_file_inspected) return false;
  if (in.launch_present || in.dialog) return false;
  // Only an engine play that is not official waits for the build check. An official play, or one
  // without the engine client, starts while the build is still unchecked.
  return !(in.engine_client && !in.official && in.engine_unchecked);
}

bool report_notice_due(bool report_notice, bool dialog, bool splash_gone, bool whats_new, bool report_form) {
  return report_notice && !dialog && splash_gone && !whats_new && !report_form;
}

// Uses the same rule as draw_report_notice, so a notice that is still held back does not count as
// a view. The update card is left out: it claims no input and the page stays usable beside it.
bool view_over_page(const App& app) {
  const bool dialog = pending_dialog(app) != DialogKind::none;
  return app.clips.player_open || dialog || app.views.whats_new || app.views.license_open || app.report_form ||
         report_notice_due(app.report_notice, dialog, splash_gone(app), app.views.whats_new.has_value(),
                           app.report_form.has_value());
}

// ---- [SECTION] Modal dialogs ----

namespace {

// Returns the index of the button clicked in this frame, else nothing. It reads the optional
// behind kind without a test, so kind must come from pending_dialog on the same App state.
std::optional<int> draw_dialog(App& app, ImGuiContext& ui, const Theme& theme, DialogKind kind) {
  const Painter p = overlay_painter(app);
  std::string title, body;
  switch (kind) {
    case DialogKind::repair:
      title = "Corrigir janela do jogo (DXError 80070057)";
      body = repair_body(*app.window_fix_request);
      break;
    case DialogKind::changed_file:
      title = "O arquivo do jogo mudou";
      body = changed_file_body(app.snapshot.classic_launch->sha256);
      break;
    case DialogKind::message:
      title = app.snapshot.modal_message->title;
      body = app.snapshot.modal_message->text;
      break;
    case DialogKind::none: return std::nullopt;
  }
  // Gold while a changed-file question waits, even behind the repair.
  const Color border = app.snapshot.classic_launch ? kGold : theme.accent_live;
  const Rect panel = paint_overlay_panel(p, kDialogLeft, kDialogRight, title, body, kDialogWrap, border, theme);

  const auto buttons = dialog_buttons(kind);
  float x = kDialogButtonsRight;
  std::optional<int> clicked;
  // Laid out from the right, since only the right end is fixed and the widths depend on the
  // labels. A right button 150 wide spans 730 to 880, and the left one then ends at 720.
  for (int i = 1; i >= 0; --i) {
    const DialogButton& b = buttons[std::size_t(i)];
    const float w = button_w(p, b.label);
    x -= w;
    if (id_button(ui, p, fmt::format("modal-{}", i), {x, panel.max.y - kButtonsUp}, b.label, theme.line, theme.accent_live,
                  b.danger))
      clicked = i;
    x -= kButtonGap;
  }
  return clicked;
}

// ---- [SECTION] Update card ----

// True when "Ver novidades" was clicked.
bool draw_update_card(App& app, ImGuiContext& ui, Gui& gui, const Theme& theme, double now) {
  const auto view = update_card_view(app.snapshot.offered_version, app.snapshot.update_status);
  if (!view) return false;
  Canvas& canvas = *app.canvas;
  const Painter p = canvas.painter(Layer::foreground);
  constexpr float y0 = kCardTop;

  LayoutJob title;
  title.append("Atualização ", {TextWeight::w800, 15.2f, kTextColor});
  title.append(*app.snapshot.offered_version, {TextWeight::w800, 15.2f, kGold});
  title.append(" disponível", {TextWeight::w800, 15.2f, kTextColor});
  auto tg = p.type().layout(title);
  // Wrapped at 298, the room between the text's left at 724 and the link's right end at 1022.
  auto dg = p.type().layout(text_job(view->detail, TextWeight::w700, 12.8f, theme.muted, 0, 298));
  const float th = tg->size.y, dh = dg->size.y;
  auto lg = p.type().layout(text_job("Ver novidades", TextWeight::w800, 12.8f, kTextColor, 0));
  const float lh = lg->size.y, lw = text_width(p.type(), "Ver novidades", TextWeight::w800, 12.8f, 0);
  // The texts are laid out first because the card's height follows from them: 16 above the title,
  // 4 to the detail, 10 to the link, 16 below. With lines of 20, 16 and 16 the card runs from y 98
  // to 196.
  const float y1 = y0 + th + 20 + dh + 10 + lh + 16;

  const Rect card{{kCardLeft, y0}, {page_area::kColumnRight, y1}};
  paint_drop_shadow(p, card, 8, 22, 6, Color{0, 0, 0, 140});
  paint_rect(p, card, theme.panel_dark);
  paint_rect_inner_outline(p, card, 2, kGold);
  const float m = (y0 + y1) / 2;
  paint_rect(p, {{kCardIconLeft, m - 20}, {kCardIconRight, m + 20}}, fade_color(kGold, 0.16f));
  paint_icon(p, "download", {{679, m - 11}, {701, m + 11}}, kGold);

  paint_galley(p, {kCardTextX, y0 + 16}, *tg);
  paint_galley(p, {kCardTextX, y0 + th + 20}, *dg);
  const float ly = y0 + th + 20 + dh + 10;
  const float c = ly + lh / 2;

  if (view->bar != UpdateCardView::Bar::none) {
    // The bar shares the link's line and stops 16 before it, so its length depends on the width of
    // the link's text.
    const float x0 = kCardTextX, e = kCardLinkRight - lw - 16;
    paint_rect(p, {{x0, c - 2}, {e, c + 2}}, theme.bg_deep);
    if (view->bar == UpdateCardView::Bar::fraction) {
      // "upd-card-frac": eases toward the fraction over 0.25 s.
      static float shown = 0, from = 0, to = -1;
      static double since = 0;
      const float target = std::min(view->fraction, 1.0f);
      // All three assignments belong to the if. A new target starts from the value shown at that
      // moment, so the bar never jumps: going from 0.40 to 0.50 it stands at 0.45 after 0.125 s.
      // The initial target of -1 matches no real fraction, which makes the first one ease in from
      // 0.
      if (target != to) from = shown, to = target, since = now;
      const float k = std::clamp(float((now - since) / 0.25), 0.0f, 1.0f);
      shown = from + (to - from) * k;
      if (k < 1) gui.request_repaint_after(0);
      paint_rect(p, {{x0, c - 2}, {x0 + (e - x0) * shown, c + 2}}, kGold);
    } else {
      const double a = now * 0.8;
      // One pass takes 1.25 s. u, the left end of a piece 0.3 long, goes from -0.3 to 1 and both
      // ends are clipped to the track, so the piece slides in on the left and out on the right.
      // Halfway through, u is 0.35 and the piece covers 35% to 65%.
      const float u = float((a - std::floor(a)) * 1.3 - 0.3);
      const float s0 = x0 + std::max(u, 0.0f) * (e - x0), s1 = x0 + std::min(u + 0.3f, 1.0f) * (e - x0);
      if (s1 > s0) paint_rect(p, {{s0, c - 2}, {s1, c + 2}}, kGold);
      gui.request_repaint_after(0);
    }
  }

  const Rect link{{kCardLinkRight - lw, ly}, {kCardLinkRight, ly + lh}};
  // The clickable area reaches 4 points beyond the text on each side, which also takes in the
  // underline.
  const AreaHit hit = hit_area(ui, p, ui_id("upd-card-link"), link.expand(4));
  const Color lc = hit.hovered ? kTextColor : theme.accent_live;
  paint_text(p, link.min, {Anchor::left, Anchor::top}, "Ver novidades", TextWeight::w800, 12.8f, lc, 0);
  paint_rect(p, {{link.min.x, link.max.y + 1}, {link.max.x, link.max.y + 2}}, fade_color(lc, hit.hovered ? 1.0f : 0.5f));
  return hit.clicked;
}

}  // namespace

// The card is drawn only when no dialog waits. A click is returned rather than acted on, because
// answering clears the very state the dialog is drawn from; apply_overlay_action does that
// afterwards. The answer carries the kind that was drawn, so it goes to the dialog the user saw.
OverlayAction draw_dialogs_or_update_card(App& app, ImGuiContext& ui, Gui& gui, const Theme& theme, double now) {
  const DialogKind kind = pending_dialog(app);
  if (kind != DialogKind::none) {
    if (const auto button = draw_dialog(app, ui, theme, kind)) return overlay_action::Answer{kind, *button};
  } else if (draw_update_card(app, ui, gui, theme, now)) {
    return overlay_action::SeeNews{};
  }
  return std::monostate{};
}

void apply_overlay_action(App& app, Gui& gui, double now, const OverlayAction& action) {
  if (const auto* a = std::get_if<overlay_action::Answer>(&action)) {
    answer_dialog(app, gui, a->kind, a->button, now);
  } else if (std::holds_alternative<overlay_action::SeeNews>(action)) {
    go_to_page(app, Page::news);
    app.pending_scroll = 0;
  }
}

// ---- [SECTION] Automatic start ----

void run_autoplay(App& app, Gui& gui, double now) {
  const WorkSnapshot& s = app.snapshot;
  // Filled by position, and every member is a flag, so the order must stay that of the struct: a
  // swapped pair would still compile.
  AutoplayInputs in{app.play.autoplay,
                    s.installs_known,
                    !std::holds_alternative<GameFileNotInspected>(s.game_file),
                    s.launch.has_value(),
                    pending_dialog(app) != DialogKind::none,
                    app.play.engine_client,
                    app.play.official,
                    std::holds_alternative<BuildProgress::NotChecked>(s.build_progress.state)};
  if (!autoplay_due(in)) return;
  // Cleared before the start, so the automatic start is tried once and a play that fails is not
  // started again on the next frame.
  app.play.autoplay = false;
  start_play(app, gui, now);
}

// ---- [SECTION] Report notice ----

void answer_report_notice(App& app, bool turn_off, double now) {
  // The choice is put in App, stored and saved before report_previous_launcher_crash runs at the
  // end, so that call comes after the user has decided.
  app.reports_auto = !turn_off;
  set_setting(app.settings, "relatorios_auto", turn_off ? "0" : "1");
  set_setting(app.settings, "relatorios_aviso", "1");
  save_settings(app.settings);
  app.report_notice = false;
  if (turn_off) show_toast(app, now, "Relatórios automáticos desligados. Dá pra ligar de novo em Opções.");
  report_previous_launcher_crash(app);
}

NoticeAction draw_report_notice(App& app, ImGuiContext& ui, const Theme& theme) {
  if (!report_notice_due(app.report_notice, pending_dialog(app) != DialogKind::none, splash_gone(app),
                         app.views.whats_new.has_value(), app.report_form.has_value()))
    return NoticeAction::none;
  const Painter p = overlay_painter(app);
  const std::string body = fmt::format(
      "{}\n\nQuando você usa o botão **REPORTAR PROBLEMA**, aparece antes tudo o que vai ser enviado.", kNoticeText);
  const Rect panel =
      paint_overlay_panel(p, kNoticeLeft, kNoticeRight, "Relatórios de erro", body, kNoticeWrap, theme.accent_live, theme);
  const float top = panel.max.y - kButtonsUp;
  // The pill is 8 wider than button_w tells for the same label. Without the 8 it would run past x
  // 890 and DESLIGAR would sit 8 too close to it.
  const float ok_w = button_w(p, "ENTENDI") + 8;  // the pill is its label + 36
  const float ok_x = kNoticeButtonsRight - ok_w;
  const bool ok = pill_button(ui, p, theme, "rep-n-ok", {ok_x, top}, "ENTENDI", true);
  const float off_w = button_w(p, "DESLIGAR");
  const bool off = id_button(ui, p, "rep-n-off", {ok_x - kButtonGap - off_w, top}, "DESLIGAR", theme.line, theme.accent_live,
                             false);
  const bool more = id_button(ui, p, "rep-n-more", {kNoticeMoreX, top}, "O QUE É ENVIADO", theme.line, theme.accent_live, false);
  if (off) return NoticeAction::turn_off;
  if (ok) return NoticeAction::keep;
  return more ? NoticeAction::privacy : NoticeAction::none;
}

// O QUE É ENVIADO only opens the privacy page: report_notice stays set, so the notice is drawn
// again and still wants an answer. The other two buttons settle it, and the repaint shows the
// window without it at once.
void apply_notice_action(App& app, Gui& gui, double now, NoticeAction action) {
  switch (action) {
    case NoticeAction::none: return;
    case NoticeAction::privacy: (void)shell_open(report_privacy_url()); return;
    case NoticeAction::keep:
    case NoticeAction::turn_off:
      answer_report_notice(app, action == NoticeAction::turn_off, now);
      gui.request_repaint_after(0);
      return;
  }
}

}  // namespace tl

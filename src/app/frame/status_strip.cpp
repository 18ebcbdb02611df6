/*
 * Chooses and paints the strip above the pages: server state and figures in the upper band, one
 * status note in the lower. The choices are made by functions that take a snapshot and return
 * text, colours and an optional progress; draw_status_strip calls them each frame and handles the
 * layout. The note comes from a chain of tests where the first match wins, so their order is the
 * order of importance. The player's hours are the exception to the snapshot: they are read from
 * shared data under its own lock.
 */
#include "app/frame/status_strip.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/app.h"
#include "app/frame/page_area.h"
#include "engine/builder.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "horas/hours_json.h"

namespace tl {

namespace {

// Geometry, window points.
constexpr float kLeft = 200, kRight = 1060;
constexpr float kUpperRuleY = 46, kLowerRuleY = 86;  // 1-point rules at 46.5 and 86.5
constexpr float kBandTop = 47, kBandBottom = 86;
constexpr float kTextX = page_area::kColumnLeft, kNoteCentreY = 66.5f;
constexpr float kFigureY = 23, kFigureSize = 13.6f, kFigureGap = 18;
constexpr float kPillSize = 12, kPillSpacing = 0.72f;
constexpr float kNoteSize = 13.76f;
constexpr float kCancelTop = 50.5f;
constexpr float kBarTop = 63.5f, kBarBottom = 69.5f, kBarEnd = page_area::kColumnRight;
// A note with a bar wraps earlier, which leaves the bar room on the same line.
constexpr float kWrapWithBar = 600, kWrapWithout = page_area::kColumnWidth;
constexpr Color kWarnBand{39, 30, 10, 41};  // the gold at about 16 %, premultiplied

constexpr const char* kCancelLabel = "CANCELAR";

StatusNote with_progress(StatusNote n, float progress) {
  n.progress = progress;
  return n;
}

// The game-file rules, once the file is inspected.
StatusNote game_note(const WorkSnapshot& s, const SwfInspection& file, const NoteFlags& f) {
  const bool ubisoft = s.selected_install && s.selected_install->is_ubisoft;
  const std::string store = ubisoft ? "Ubisoft Connect" : "Steam";
  const std::string build = file.build.empty() ? "?" : file.build;
  // Official mode overrides both switches, so the patch warnings below cannot appear in it.
  const bool wants_patches = !f.official && (f.snap || f.perf);
  const bool engine_ready = std::holds_alternative<BuildProgress::Ready>(s.build_progress.state);
  // Stands before the store test, so a ready engine is announced even when the selected install is
  // the Ubisoft one.
  if (!f.official && f.engine_client && s.engine_info && engine_ready)
    return make_status_note("Engine nova pronta.", " Deixe a Steam aberta: o login é pela tua conta da Steam.", false);
  if (f.official && file.other_mod && !file.patched_variant)
    return make_status_note("O arquivo principal do jogo tem outro mod.",
                            " Desfaça esse mod antes de jogar no oficial.", true);
  if (f.official)
    return make_status_note(fmt::format("Jogo {} ({}).", build, store), " No oficial ele abre 100% original.", false);
  if (ubisoft)
    return make_status_note("Ubisoft Connect:", " o Tamberlune ainda não tem login por lá. Use a Steam.", true);
  // With snap and perf both off another mod is no obstacle, and the note goes on to the ordinary
  // recognised text.
  if (wants_patches && file.other_mod)
    return make_status_note("O arquivo principal do jogo tem outro mod.",
                            " Os patches do Tamberlune só entram no original.", true);
  if (wants_patches && !s.game_file_ready)
    return make_status_note(fmt::format("Versão {} ainda sem patch do Tamberlune.", build),
                            " Dá pra jogar sem mod: desligue snap dash e patches.", true);
  // A failed update is told this late so that it replaces the all-is-well note but never hides a
  // problem with the game.
  const bool update_failed =
      s.update_status && std::holds_alternative<UpdateStatus::Failed>(s.update_status->state);
  if (update_failed)
    return make_status_note(fmt::format("Jogo {} ({}) pronto.", build, store),
                            " A atualização do launcher falhou; tento de novo na próxima vez.", false);
  return make_status_note(fmt::format("Jogo {} ({}) reconhecido.", build, store),
                          " Tudo pronto pra jogar no Tamberlune.", false);
}

// My hours, read under the hours lock; none without them or without the service.
std::optional<std::string> my_hours_text(HoursShared& hours) {
  std::optional<std::uint64_t> minutes;
  {
    // Only the number is copied under the lock; the formatting happens after it is released, so
    // other users of the hours wait as little as possible.
    std::lock_guard lock(hours.mutex);
    if (!hours.data.no_service && hours.data.me) minutes = hours.data.me->minutes;
  }
  if (!minutes) return std::nullopt;
  return format_minutes(*minutes);
}

}  // namespace

StatusNote make_status_note(std::string_view title, std::string_view detail, bool warn) {
  // No progress means no bar at all, which differs from -1, a bar without a known length;
  // with_progress adds either.
  return StatusNote{std::string(title), std::string(detail), warn, std::nullopt};
}

std::string mib_text(std::uint64_t bytes) {
  // 1572864 bytes give "1,5": the figure is in units of 1048576 bytes, with a decimal comma for
  // Portuguese.
  std::string s = fmt::format("{:.1f}", double(bytes) / 1048576.0);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::uint64_t download_percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  // In 64 bits, done * 100 would wrap once done passes about 1.8e17. __extension__ keeps pedantic
  // builds from warning about the non-standard type.
  __extension__ using Wide = unsigned __int128;  // no overflow for huge byte counts
  const Wide pct = Wide{done} * 100 / total;
  return pct > 100 ? 100 : std::uint64_t(pct);
}

std::string eta_text(std::uint64_t seconds) {
  // Seconds are shown up to 89, with at least 5, and from there minutes rounded up: 3 gives "~5
  // s", 90 gives (90 + 59) / 60 = "~2 min" and 121 gives "~3 min".
  if (seconds < 90) return fmt::format("~{} s", std::max<std::uint64_t>(seconds, 5));
  return fmt::format("~{} min", (seconds + 59) / 60);
}

std::uint32_t whole_percent(float percent) {
  // Written as a negation so that NaN, which fails each comparison, also gives 0.
  if (!(percent > 0)) return 0;
  // As a float this limit rounds to 4294967296, one past the largest result. Casting a float that
  // large would be undefined, so it is caught here.
  if (percent >= 4294967295.0f) return 4294967295u;
  return std::uint32_t(percent);
}

// Tries the update job, then the engine build, then the game. States without a branch fall
// through; a failed update, for instance, is left to game_note.
StatusNote status_note(const WorkSnapshot& s, const NoteFlags& f) {
  // The update job.
  if (s.update_status) {
    const auto& state = s.update_status->state;
    if (const auto* d = std::get_if<UpdateStatus::Downloading>(&state)) {
      // Without a total there is neither a percentage nor a fraction, so the text gives the amount
      // alone and -1 asks for the moving bar.
      if (d->total == 0)
        return with_progress(
            make_status_note(fmt::format("Baixando {}…", d->what), fmt::format(" · {} MB", mib_text(d->done)), true),
            -1);
      // The percentage in the text is capped at 100 but the fraction is not; the drawing code caps
      // it.
      return with_progress(make_status_note(fmt::format("Baixando {}… {}%", d->what, download_percent(d->done, d->total)),
                                            fmt::format(" · {} / {} MB", mib_text(d->done), mib_text(d->total)), true),
                           float(double(d->done) / double(d->total)));
    }
    if (const auto* i = std::get_if<UpdateStatus::Installed>(&state))
      return make_status_note(fmt::format("Launcher {} pronto.", i->version),
                              " Já entra na próxima vez que você abrir o launcher.", true);
    if (const auto* r = std::get_if<UpdateStatus::Restarting>(&state))
      return with_progress(make_status_note(fmt::format("Launcher {} baixado e conferido.", r->version),
                                            " Reiniciando…", true),
                           1);
  }

  // The engine build.
  const auto& build = s.build_progress.state;
  // A running build shows whichever client is chosen, while the paused and failed ones below
  // matter only to someone who has picked the engine.
  if (const auto* run = std::get_if<BuildProgress::Running>(&build)) {
    const char* label = run->mode == "full" ? "Preparando a engine…" : "Atualizando a engine…";
    std::string detail;
    // A missing or zero estimate leaves the detail empty, where eta_text would turn zero into "~5
    // s".
    if (run->eta_s && *run->eta_s != 0) detail = fmt::format(" · faltam {}", eta_text(*run->eta_s));
    return with_progress(make_status_note(fmt::format("{} {}%", label, whole_percent(run->percent)), detail, true),
                         run->percent / 100);
  }
  if (const auto* paused = std::get_if<BuildProgress::Paused>(&build); paused && f.engine_client)
    return make_status_note(fmt::format("Preparação da engine pausada em {}%.", whole_percent(paused->percent)),
                            " Continua na próxima vez que você abrir o launcher ou escolher ENGINE.", true);
  if (std::holds_alternative<BuildProgress::Error>(build) && f.engine_client)
    return make_status_note("Não deu pra preparar a engine.",
                            " Escolha ENGINE de novo pra tentar; enquanto isso, jogue no Normal.", true);

  // The game.
  if (!s.installs_known) return make_status_note("Procurando o Brawlhalla…", "", false);
  // Has to follow the installs_known test: before the search ends, an empty selection does not yet
  // mean that the game is absent.
  if (!s.selected_install) return make_status_note("Não achei o Brawlhalla.", " Escolha a pasta do jogo em Opções.", true);
  if (std::holds_alternative<GameFileNotInspected>(s.game_file)) return make_status_note("Conferindo o jogo…", "", false);
  if (const auto* error = std::get_if<std::string>(&s.game_file))
    return make_status_note("Problema com o jogo:", " " + *error, true);
  // std::get throws on another alternative, so a new kind of GameFileState needs its own branch
  // above this line.
  return game_note(s, std::get<SwfInspection>(s.game_file), f);
}

ServerPill server_pill(const ServerStatus& status, const Theme& theme) {
  // Comes first so that a server not yet measured reads as connecting and not as offline.
  if (!status.measured) return {"CONECTANDO…", theme.muted};
  if (status.reachable) return {"SERVIDOR ONLINE", kOnline};
  return {"SERVIDOR OFFLINE", kDanger};
}

std::vector<Figure> status_figures(const FigureInput& in) {
  std::vector<Figure> out;
  // The order of the pushes is the order on screen. The player count and the ping need a finished
  // measurement as well as a value, and each is left out without them.
  if (in.server && in.server->measured && in.server->players_online)
    out.push_back({std::to_string(*in.server->players_online), " jogando agora", true});
  if (in.my_hours) out.push_back({*in.my_hours, " jogadas", true});
  if (in.server && in.server->measured && in.server->latency_ms)
    out.push_back({"Ping ", fmt::format("{} ms", *in.server->latency_ms), false});
  // The version figure is always present, and the dash stays when the file is not inspected or its
  // build is empty.
  std::string version = "—";
  if (in.game_file) {
    if (const auto* file = std::get_if<SwfInspection>(in.game_file); file && !file->build.empty()) version = file->build;
  }
  out.push_back({"Versão do jogo ", version, false});
  return out;
}

bool draw_status_strip(App& app, Gui& gui, const Theme& theme, double now) {
  Canvas& canvas = *app.canvas;
  const Painter p = canvas.painter(Layer::normal);
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  const WorkSnapshot& s = app.snapshot;

  // Upper band: rule, server pill, figures.
  paint_rect(p, {{kLeft, kUpperRuleY}, {kRight, kUpperRuleY + 1}}, theme.line);
  const ServerPill pill = server_pill(s.server_status, theme);
  // The pill follows its text: the text starts at 245 and the background ends at 255 + w, 10
  // points after it. The figures start from the same sum, so they shift when the server's state
  // changes.
  const float w = text_width(canvas.type(), pill.text, TextWeight::w800, kPillSize, kPillSpacing);
  paint_rect(p, {{kTextX, 12}, {255 + w, 34}}, fade_color(pill.color, 0.13f));
  // Two squares of 13 and 7 points share the centre (235.5, 23), a faint halo around a solid dot.
  paint_rect(p, {{229, 16.5f}, {242, 29.5f}}, fade_color(pill.color, 0.22f));
  paint_rect(p, {{232, 19.5f}, {239, 26.5f}}, pill.color);
  paint_text(p, {245, kFigureY}, {Anchor::left, Anchor::vcenter}, pill.text, TextWeight::w800, kPillSize, pill.color,
             kPillSpacing);

  float x = 255 + w + kFigureGap;
  for (const Figure& f : status_figures({&s.server_status, my_hours_text(*app.hours.shared), &s.game_file})) {
    // One job of two runs, so the blank between them keeps its width.
    const bool bright_first = f.value_first;
    LayoutJob pair;
    pair.append(f.first, {bright_first ? TextWeight::w800 : TextWeight::w700, kFigureSize,
                          bright_first ? kTextColor : theme.muted});
    pair.append(f.second, {bright_first ? TextWeight::w700 : TextWeight::w800, kFigureSize,
                           bright_first ? theme.muted : kTextColor});
    const auto g = canvas.type().layout(pair);
    paint_galley(p, {x, kFigureY - g->size.y / 2}, *g);
    x += g->size.x + kFigureGap;
  }

  // Lower band: the note.
  const StatusNote note =
      status_note(s, NoteFlags{app.play.engine_client, app.play.official, app.play.snap, app.play.perf});
  const Color band = note.warn ? kWarnBand : fade_color(theme.accent_live, 0.12f);
  // The tint is gone at 0.7 of the run and the rest stays clear.
  const GradientStop stops[] = {{0, band}, {0.7f, Color{0, 0, 0, 0}}, {1, Color{0, 0, 0, 0}}};
  paint_gradient_rect(p, {{kLeft, kBandTop}, {kRight, kBandBottom}}, false, stops);
  paint_rect(p, {{kLeft, kLowerRuleY}, {kRight, kLowerRuleY + 1}}, theme.line);

  LayoutJob job;
  TextFormat title{TextWeight::w700, kNoteSize, note.warn ? kGold : theme.accent_live};
  TextFormat detail{TextWeight::w700, kNoteSize, kTextColor};
  job.append(note.title, title);
  if (!note.detail.empty()) job.append(note.detail, detail);
  // Tests that a progress is present, not its value, so the -1 of an unknown length also gets the
  // narrower width.
  job.wrap_width = note.progress ? kWrapWithBar : kWrapWithout;
  job.max_rows = 1;
  const auto galley = canvas.type().layout(job);
  paint_galley(p, {kTextX, kNoteCentreY - galley->size.y / 2}, *galley);

  // The build's cancel button.
  float bar_end = kBarEnd;
  bool cancel = false;
  if (s.build_progress.is_running()) {
    const float bw = button_w(p, kCancelLabel);
    const float bx = kBarEnd - bw;
    // The click is only reported through the return value; stopping the build is left to the
    // caller.
    cancel = id_button(ui, p, "eng-cancel", {bx, kCancelTop}, kCancelLabel, theme.line, theme.accent_live, false);
    bar_end = bx - 12;
  }

  // The progress bar.
  if (note.progress) {
    const float x0 = kTextX + galley->size.x + 14;
    // The bar takes what lies between the note and the button or column edge, and is skipped when
    // a long note leaves nothing.
    if (bar_end > x0) {
      paint_rect(p, {{x0, kBarTop}, {bar_end, kBarBottom}}, theme.panel);
      const float span = bar_end - x0;
      if (*note.progress >= 0) {
        // Downloads and engine builds share this animation id, so when one follows the other the
        // bar glides on from the value last shown.
        const float v = canvas.animations().approach(ui_id("dl-frac"), std::min(*note.progress, 1.0f), 0.25f, now);
        paint_rect(p, {{x0, kBarTop}, {x0 + span * v, kBarBottom}}, kGold);
      } else {
        const double a = now * 0.8;
        // A run takes 1.25 s and moves u from -0.3 to 1, so a piece 0.3 wide enters at one end and
        // leaves at the other. Halfway, u is 0.35 and the piece covers 0.35 to 0.65 of the span.
        const float u = float(a - std::floor(a)) * 1.3f - 0.3f;
        // Clipping to the span shortens the piece at the ends: u = -0.2 leaves 0 to 0.1, and at u
        // = -0.3 nothing is left to draw.
        const float from = x0 + std::max(u, 0.0f) * span, to = x0 + std::min(u + 0.3f, 1.0f) * span;
        if (to > from) paint_rect(p, {{from, kBarTop}, {to, kBarBottom}}, kGold);
        // This position comes from the clock alone, so the bar would stand still unless each frame
        // asked for the next.
        gui.request_repaint_after(0);
      }
    }
  }
  return cancel;
}

}  // namespace tl

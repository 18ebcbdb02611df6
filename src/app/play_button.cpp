/*
 * Draws the play button, animates it and disposes of finished launches. draw_play_button first has
 * take_finished_launch remove an Ended or Failed record, then play_button_view turns what remains
 * in the snapshot into label, bar target, marks and status. Because of that order, the frame that
 * handles a failure already shows the idle button. Hover and progress persist between frames in
 * one static ButtonAnim, and a click is acted on only after everything is painted.
 */
#include "app/play_button.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/app.h"
#include "app/gui.h"
#include "app/page_area.h"
#include "app/report_handoff.h"
#include "app/start_play.h"
#include "report/auto_report.h"

namespace tl {

namespace {

constexpr float kLeft = 766, kRight = 1030, kTop = 597, kHeight = 61;
constexpr float kTan6 = 0.10510424f;
constexpr const char* kWaiting = "Esperando o jogo abrir…";

struct ButtonAnim {
  float hover = 0;
  float progress = 0;
};

ButtonAnim& anim() {
  static ButtonAnim a;  // window thread only, like the GUI memory it stands for
  return a;
}

// Moves at constant speed, where duration is the time for a full 0 to 1 sweep, and stops exactly
// at the target. With dt 0.035 and duration 0.35 a step is 0.1, so going from 0 to 0.16 takes two
// calls: 0.1, then 0.16.
float approach(float value, float target, float dt, float duration) {
  float step = duration <= 0 ? 1.0f : dt / duration;
  if (value < target) return std::min(target, value + step);
  return std::max(target, value - step);
}

void slanted(ImDrawList* dl, float x0, float x1, float top, float bottom, ImU32 color) {
  float cy = (top + bottom) / 2;
  // Points above the centre line shift right and those below shift left. At the button's height of
  // 61, each end moves by about 3.2.
  auto at = [&](float x, float y) { return ImVec2(x - (y - cy) * kTan6, y); };
  dl->AddQuadFilled(at(x0, top), at(x1, top), at(x1, bottom), at(x0, bottom), color);
}

void centred_text(ImDrawList* dl, ImVec2 centre, float size, Color color, const std::string& text) {
  ImVec2 s = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
  dl->AddText(ImGui::GetFont(), size, ImVec2(std::round(centre.x - s.x / 2), std::round(centre.y - s.y / 2)),
              color.packed(), text.c_str());
}

}  // namespace

PlayButtonView play_button_view(const std::optional<LaunchProgress>& launch) {
  PlayButtonView v;
  v.label = "JOGAR";
  if (!launch || !launch_in_progress(*launch)) return v;
  v.busy = true;
  const std::size_t n = launch->steps.size();
  // The zero test keeps n - 1 from wrapping around when a launch has no steps.
  const std::size_t last = n == 0 ? 0 : n - 1;
  // A step past the end is held at the last one, which also keeps the steps[current] lookup in
  // range. With four steps, step 1 puts the bar at 1.6 / 4 = 0.4 and step 3 at 0.9, just short of
  // the 0.94 used while waiting for the game.
  const std::size_t current = std::min<std::uint64_t>(launch->step, last);
  const bool running = std::holds_alternative<LaunchProgress::GameRunning>(launch->stage);
  if (running) {
    v.label = "JOGANDO";
    v.status = launch->official ? "Jogo original aberto" : "Jogando · ao fechar, o original volta";
  } else {
    v.show_progress = true;
    v.label.clear();
    if (std::holds_alternative<LaunchProgress::WaitingForGame>(launch->stage)) {
      v.target = 0.94f;
      v.status = kWaiting;
    } else {
      // A step index past the end keeps the bar inside the button.
      v.target = float(double(current) + 0.6) / float(n == 0 ? 1 : n);
      if (n > 0) v.status = launch->steps[current];
    }
  }
  // Once the game runs every mark is lit; before that, those up to and including the current step.
  for (std::size_t i = 0; i < n; ++i) v.marks.push_back(running || i <= current);
  return v;
}

void take_finished_launch(App& app, Gui& gui, double now) {
  if (!app.snapshot.launch) return;
  if (auto* ended = std::get_if<LaunchProgress::Ended>(&app.snapshot.launch->stage)) {
    // The note is copied because ended points into the snapshot record that is reset below.
    std::string note = ended->note;
    // Both copies must go: the shared one so that a later snapshot does not bring the same record
    // and its toast back, the snapshot's so that this frame already sees no launch.
    lock_work_state(app.work)->launch.reset();
    app.snapshot.launch.reset();
    if (!note.empty()) show_toast(app, now, note);
  } else if (auto* failed = std::get_if<LaunchProgress::Failed>(&app.snapshot.launch->stage)) {
    LaunchProgress::Failed f = *failed;
    {
      // One lock covers both writes, so no other thread can see the launch gone without its
      // dialog. The block releases it before the report is handed over.
      auto w = lock_work_state(app.work);
      w->launch.reset();
      w->modal_message = ModalMessage{"Não deu pra abrir o jogo", f.text};
    }
    maybe_send_auto_report(app.settings, app_engine_folders(app), f.text, f.reportable);
    app.snapshot.launch.reset();
    gui.repaint_handle().request();
  }
}

void draw_play_button(App& app, Gui& gui, ImDrawList* dl, const Theme& theme, double now) {
  take_finished_launch(app, gui, now);
  const PlayButtonView v = play_button_view(app.snapshot.launch);
  ButtonAnim& a = anim();
  // Capped so that a long pause between frames cannot finish an animation at once: one frame moves
  // the bar by at most 0.1 / 0.35, about 0.29.
  const float dt = std::clamp(ImGui::GetIO().DeltaTime, 0.0f, 0.1f);

  if (v.show_progress) {
    a.progress = approach(a.progress, v.target, dt, 0.35f);
    gui.request_repaint_after(0);
  } else {
    // Starts the next launch's bar from empty instead of where the last one stopped.
    a.progress = 0;
  }

  // The clickable area stays put while the painted shape rises or sinks, so the movement cannot
  // push the button out from under the pointer.
  ImGui::SetCursorScreenPos(ImVec2(kLeft, kTop));
  const bool clicked = ImGui::InvisibleButton("play", ImVec2(kRight - kLeft, kHeight));
  const bool hovered = ImGui::IsItemHovered() && !v.busy;
  const bool held = ImGui::IsItemActive() && !v.busy;
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  a.hover = approach(a.hover, hovered ? 1.0f : 0.0f, dt, 0.18f);
  if (a.hover > 0 && a.hover < 1) gui.request_repaint_after(0);
  // Eases out: the lift is quick at first and then settles, so a hover of 0.5 already gives 0.875.
  const float t = 1 - std::pow(1 - a.hover, 3.0f);

  const float top = held ? kTop + 2 : kTop - 2 * t;
  const float bottom = top + kHeight;
  const float cy = (top + bottom) / 2;
  // While the button rises the shadow stays where it is: at rest it starts at 597 + 6 = 603, fully
  // hovered at 595 + 8 = 603. Pressing brings the two closer together.
  const float drop = held ? 3 : 6 + 2 * t;
  slanted(dl, kLeft, kRight, top + drop, bottom + drop, IM_COL32(0, 0, 0, 0x66));
  slanted(dl, kLeft, kRight, top, bottom,
          (v.show_progress ? theme.panel : scale_rgb(theme.accent_live, 1 + 0.06f * t)).packed());
  if (v.show_progress) {
    slanted(dl, kLeft, kLeft + (kRight - kLeft) * a.progress, top, bottom, theme.accent_live.packed());
    centred_text(dl, ImVec2(898, cy + 3), 25.6f, Color::from_packed(IM_COL32(0, 0, 0, 0x73)),
                 fmt::format("{}%", std::lround(100 * a.progress)));
    centred_text(dl, ImVec2(898, cy + 1), 25.6f, kTextColor, fmt::format("{}%", std::lround(100 * a.progress)));
  } else {
    centred_text(dl, ImVec2(898, cy + 1), 25.6f, theme.on_accent, v.label);
  }

  for (std::size_t i = 0; i < v.marks.size(); ++i)
    dl->AddRectFilled(ImVec2(758 + 18.0f * i, 668), ImVec2(772 + 18.0f * i, 672),
                      (v.marks[i] ? theme.accent_live : theme.line).packed());
  if (!v.status.empty()) {
    // One row of at most 280 points, cut with an ellipsis.
    std::string text = v.status;
    auto width = [](const std::string& s) { return ImGui::GetFont()->CalcTextSizeA(12.48f, FLT_MAX, 0, s.c_str()).x; };
    if (width(text) > 280) {
      // The ellipsis is measured along with the text so the result fits. UTF-8 continuation bytes
      // are dropped before their lead byte, so a character such as "ç" goes whole.
      while (!text.empty() && width(text + "…") > 280) {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty()) text.pop_back();  // the lead byte of the last character
      }
      text += "…";
    }
    dl->AddText(ImGui::GetFont(), 12.48f, ImVec2(758, 678), kTextColor.packed(), text.c_str());
  }

  // Checked against the view built before the click; a launch or maintenance already under way
  // makes the click do nothing.
  if (clicked && !v.busy && !app.snapshot.maintenance_busy) start_play(app, gui, now);
}

}  // namespace tl

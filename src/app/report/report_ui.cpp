#include "app/report/report_ui.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "platform/env.h"
#include "platform/shell.h"
#include "report/report_form.h"

namespace tl {

namespace {

constexpr Color kDim{0, 0, 0, 160};  // premultiplied black
constexpr float kWheelStep = 48;     // points of preview per wheel notch
constexpr float kScrollBarWidth = 4;

Rect centred(ImVec2 centre, float w, float h) {
  return {{centre.x - w / 2, centre.y - h / 2}, {centre.x + w / 2, centre.y + h / 2}};
}

void paint_panel(const Painter& p, const Theme& theme, const Rect& r) {
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 2, theme.accent_live);
}

// Paints the rows of a laid-out text that fall inside the painter's clip:
// a long preview has more glyphs than one draw reservation may hold.
void paint_visible_rows(const Painter& p, ImVec2 top_left, const Galley& g) {
  Galley part;
  part.texture = g.texture;
  part.size = g.size;
  const float top = p.clip().min.y - top_left.y, bottom = p.clip().max.y - top_left.y;
  for (const GalleyRow& row : g.rows) {
    if (row.bottom < top || row.top > bottom) continue;
    for (std::size_t i = row.first; i < row.first + row.count && i < g.glyphs.size(); ++i) {
      part.glyphs.push_back(g.glyphs[i]);
      if (g.glyphs[i].texture) ++part.inked;
    }
  }
  paint_galley(p, top_left, part);
}

// The preview's scroll area: the wheel over it moves the text, a thin bar
// at its right edge shows where it stands.
void draw_preview(const Painter& top, const Theme& theme, const ReportFormLayout& l, ReportForm& form,
                  const std::string& preview) {
  paint_rect(top, l.preview_box, theme.on_accent);
  paint_rect_inner_outline(top, l.preview_box, 1, theme.line);
  const Rect area = l.preview_area;
  const float wrap = area.width() - kScrollBarWidth - 6;
  auto galley = top.type().layout(text_job(preview, TextWeight::mono, 11.5f, kTextColor, 0, wrap));
  const float overflow = std::max(0.0f, galley->size.y - area.height());
  if (top.hovered(area)) form.preview_scroll -= ImGui::GetIO().MouseWheel * kWheelStep;
  form.preview_scroll = std::clamp(form.preview_scroll, 0.0f, overflow);
  const Painter inside = top.with_clip(area);
  paint_visible_rows(inside, {area.min.x, area.min.y - std::round(form.preview_scroll)}, *galley);
  if (overflow > 0) {
    const float share = area.height() / galley->size.y;
    const float thumb = std::max(24.0f, area.height() * share);
    const float y = area.min.y + (area.height() - thumb) * (form.preview_scroll / overflow);
    paint_rect(inside, {{area.max.x - kScrollBarWidth, y}, {area.max.x, y + thumb}}, theme.line);
  }
}

void paint_wrapped(const Painter& p, ImVec2 at, std::string_view text, TextWeight weight, float size, Color color,
                   float wrap) {
  if (text.empty()) return;
  paint_galley(p, at, *p.type().layout(text_job(text, weight, size, color, 0, wrap)));
}

// The form view, and what was asked of it.
ReportFormAction draw_form_view(Gui& gui, const Painter& top, const Theme& theme, const ReportFormLayout& l,
                                ReportForm& form, const ReportFormView& v) {
  ReportFormAction out;
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  paint_panel(top, theme, l.panel);
  paint_text(top, {l.left, l.title_y}, {}, kReportFormTitle, TextWeight::disp, 24, kTextColor, 0);
  paint_wrapped(top, {l.left, l.explanation_y}, kReportFormExplanation, TextWeight::w600, 13, theme.muted, l.text_wrap);

  // The description box is the text field itself, in the box's own fill;
  // its edge turns accent_live while it has the focus.
  Theme box_theme = theme;
  box_theme.panel_dark = theme.panel;
  text_field(ui, top, box_theme, "rep-desc", l.description_box, 0, form.description, kReportDescriptionMax, true,
             kReportFormHint);

  paint_text(top, {l.left, l.heading_y}, {}, kReportPreviewHeading, TextWeight::w600, 11.2f, theme.muted, 0);
  if (text_link(ui, top, "rep-privacy", {l.right, l.heading_y}, {Anchor::right, Anchor::top}, kReportPrivacyLink, 12,
                theme.accent_live, kTextColor))
    out.privacy = true;
  draw_preview(top, theme, l, form, v.preview);

  paint_wrapped(top, {l.left, l.status_y}, v.status, TextWeight::w600, 12.5f, v.status_refused ? kDanger : theme.muted,
                l.status_wrap);

  const float send_w = text_width(top.type(), kReportSendButton, TextWeight::w800, 12.16f, 0.61f);
  const Rect send = widget_geometry::pill_rect({0, 0}, send_w);
  const float send_x = l.right - send.width();
  if (pill_button(ui, top, theme, "rep-send", {send_x, l.button_top}, kReportSendButton, v.can_send) || v.auto_send)
    out.send = true;

  const float cancel_w = text_width(top.type(), kReportCancelButton, TextWeight::w800, 12.16f, 0.61f);
  const Rect cancel = widget_geometry::id_button_rect({0, 0}, cancel_w);
  if (id_button(ui, top, "rep-cancel", {send_x - 10 - cancel.width(), l.button_top}, kReportCancelButton, theme.line,
                theme.accent_live, false) &&
      v.can_cancel)
    out.close = true;
  else if (v.sending)
    gui.request_repaint_after(0.2);
  return out;
}

// The sent view; true when it closes.
bool draw_sent_view(const Painter& top, const Theme& theme, const ReportFormLayout& l, const ReportFormView& v) {
  ImGuiContext& ui = *ImGui::GetCurrentContext();
  paint_panel(top, theme, l.sent_panel);
  auto text = top.type().layout(markup_job(v.sent_text, 15, kTextColor, kTextColor, l.sent_wrap, std::nullopt, kTextColor));
  paint_galley(top, {l.sent_panel.min.x + 24, l.sent_text_y}, *text);
  const float close_w = text_width(top.type(), kReportCloseButton, TextWeight::w800, 12.16f, 0.61f);
  const Rect close = widget_geometry::pill_rect({0, 0}, close_w);
  return pill_button(ui, top, theme, "rep-close",
                     {l.sent_panel.max.x - 24 - close.width(), l.sent_panel.max.y - 24 - close.height()},
                     kReportCloseButton, true);
}

}  // namespace

ReportFormLayout report_form_layout() {
  ReportFormLayout l;
  l.panel = centred({630, 350}, 780, 640);
  l.sent_panel = centred({630, 350}, 560, 250);
  l.left = l.panel.min.x + 24;
  l.right = l.panel.max.x - 24;
  l.text_wrap = l.panel.width() - 48;
  l.status_wrap = l.panel.width() - 308;
  l.sent_wrap = l.sent_panel.width() - 48;
  l.title_y = l.panel.min.y + 22;
  l.explanation_y = l.panel.min.y + 64;
  l.description_box = {{l.left, l.panel.min.y + 112}, {l.right, l.panel.min.y + 112 + 92}};
  l.heading_y = l.description_box.max.y + 18;
  l.preview_box = {{l.left, l.heading_y + 22}, {l.right, l.panel.max.y - 70}};
  l.preview_area = l.preview_box.shrink(10);
  l.status_y = l.panel.max.y - 54;
  l.button_top = l.status_y - 8;
  l.sent_text_y = l.sent_panel.min.y + 70;
  return l;
}

void draw_report_form(App& app, Gui& gui, const Theme& theme) {
  if (!app.report_form) return;
  // The form is out of the App for the frame and goes back unless it closes.
  ReportForm form = std::move(*app.report_form);
  app.report_form.reset();

  // "report-block": a Dear ImGui window of its own over the whole window
  // takes the pointer, so nothing of the page below is hovered or clicked
  // (not even what registers with Dear ImGui directly), and the layer claim
  // keeps it from the widget kit's hover test.
  Canvas& canvas = *app.canvas;
  const Rect window = canvas.screen();
  ImGui::SetNextWindowPos(window.min);
  ImGui::SetNextWindowSize(ImVec2(window.width(), window.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("report-block", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  const Painter top = canvas.painter(Layer::top);
  paint_rect(top, window, kDim);
  canvas.claim_input(Layer::top, window);

  const ReportFormView v = report_form_frame(form, gui.time());
  const ReportFormLayout l = report_form_layout();
  const ReportFormAction action =
      v.sent ? ReportFormAction{.close = draw_sent_view(top, theme, l, v)} : draw_form_view(gui, top, theme, l, form, v);
  // The automatic send waits for its moment on the GUI clock.
  if (!action.close && !v.sent && gui.time() <= kReportAutoSendAfter && env_is_set("TAMBERLUNE_REPORT_SEND"))
    gui.request_repaint_after(kReportAutoSendAfter + 0.05 - gui.time());
  ImGui::End();
  app.report_form = std::move(form);
  apply_report_form_action(app, gui, action);
}

void apply_report_form_action(App& app, Gui& gui, const ReportFormAction& action) {
  if (!app.report_form) return;
  if (action.privacy) (void)shell_open(report_privacy_url());  // a failure to open the browser is not the form's
  if (action.send) start_report_send(*app.report_form, app.settings, gui.repaint_handle());
  if (action.close) {
    app.report_form.reset();
    gui.request_repaint_after(0);  // the next frame shows the window without the form
  }
}

}  // namespace tl

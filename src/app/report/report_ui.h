#pragma once
// The problem-report form's drawing: a modal panel over the whole window
// (the page below gets no pointer input while it is open) with the
// description box, the preview of what is sent, the status line and the
// buttons; the sent view after an accepted report. What it shows is decided
// by report_form_frame (report/report_form.h); this file lays it out.
#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;

// Draws the open form, then acts on its clicks. Every frame while the form
// is open, after the page and its overlays. Window thread.
void draw_report_form(App& app, Gui& gui, const Theme& theme);

// What the form was asked in one frame: the privacy link, ENVIAR (or the
// automatic send), CANCELAR or FECHAR.
struct ReportFormAction {
  bool privacy = false, send = false, close = false;
};
// Opens the privacy page, starts the send (once: a send under way is not
// started again) and closes the form by resetting app.report_form.
void apply_report_form_action(App& app, Gui& gui, const ReportFormAction& action);

// The form's geometry, in window points.
struct ReportFormLayout {
  Rect panel;            // 780 x 640 around (630, 350)
  Rect description_box;  // 92 high, the text field inside it
  Rect preview_box;      // from 22 below the heading to 70 above the panel's bottom
  Rect preview_area;     // its scroll area, 10 inside
  Rect sent_panel;       // 560 x 250 around (630, 350)
  float left = 0, right = 0;  // texts and buttons, 24 in from the panel's edges
  float title_y = 0, explanation_y = 0, heading_y = 0, status_y = 0, button_top = 0, sent_text_y = 0;
  float text_wrap = 0, status_wrap = 0, sent_wrap = 0;
};
ReportFormLayout report_form_layout();

}  // namespace tl

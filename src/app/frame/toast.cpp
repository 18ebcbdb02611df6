/*
 * Turns the toast's age into a fade and an expiry, sizes a box around its wrapped text and paints
 * both. draw_toast runs the steps each frame: toast_frame first, since it decides whether the
 * toast is cleared, then the text layout, then the box from the laid-out size.
 */
#include "app/frame/toast.h"

#include <algorithm>

#include "app/app.h"
#include "app/frame/page_area.h"
#include "gfx/icons.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"

namespace tl {

namespace {
// kFadeOutAt + kFade must equal kToastLife (2.8 + 0.15 = 2.95), so that alpha reaches 0 just as
// the toast expires.
constexpr double kFade = 0.15, kFadeOutAt = 2.8;
constexpr float kIconSpace = 26, kTextSize = 14.4f;
}  // namespace

ToastFrame toast_frame(double age) {
  ToastFrame f;
  if (age > kToastLife) {
    f.expired = true;
    return f;
  }
  // A negative age counts as 0. Age 0.075 gives alpha 0.5.
  if (age < kFade) f.alpha = float(std::max(age, 0.0) / kFade);
  else if (age > kFadeOutAt) f.alpha = float(1 - (age - kFadeOutAt) / kFade);
  else f.alpha = 1;
  f.repaint_after = age >= kFade && age <= kFadeOutAt ? kFadeOutAt - age : 0;
  return f;
}

std::string_view toast_icon(std::string_view text) {
  if (text.starts_with("Engine atualizada")) return "engine";
  if (text.starts_with("Patches atualizados")) return "refresh";
  return "";
}

float toast_right_limit(Page page) { return page == Page::play ? 742 : page_area::kColumnRight; }

// The 258 gives the box the same greatest width with or without an icon: on the play page 458 + 62
// or 484 + 36, both 520.
float toast_wrap(Page page, bool icon) { return toast_right_limit(page) - 258 - (icon ? kIconSpace : 0); }

Rect toast_box(Page page, bool icon, float text_width, float text_height, float alpha) {
  const float w = text_width + 36 + (icon ? kIconSpace : 0);
  const float h = std::max(text_height + 21, 40.0f);
  const float cx = (page_area::kColumnLeft + toast_right_limit(page)) / 2;
  const float bottom = 678 + (1 - alpha) * 10;
  return {{cx - w / 2, bottom - h}, {cx + w / 2, bottom}};
}

void draw_toast(App& app, Gui& gui, const Theme& theme, double now) {
  if (!app.toast) return;
  const ToastFrame f = toast_frame(now - app.toast->shown_at);
  if (f.expired) {
    app.toast.reset();
    return;
  }
  gui.request_repaint_after(f.repaint_after);
  const std::string_view icon = toast_icon(app.toast->text);
  const float space = icon.empty() ? 0 : kIconSpace;
  Canvas& canvas = *app.canvas;
  const auto galley = canvas.type().layout(
      text_job(app.toast->text, TextWeight::w700, kTextSize, kTextColor, 0, toast_wrap(app.page, !icon.empty())));
  const Rect box = toast_box(app.page, !icon.empty(), galley->size.x, galley->size.y, f.alpha);
  const Painter p = canvas.painter(Layer::foreground).with_opacity(f.alpha);
  paint_rect(p, box, theme.bg_deep);
  paint_rect_inner_outline(p, box, 2, theme.accent_live);
  const float cy = box.center().y;
  if (!icon.empty()) paint_icon(p, icon, {{box.min.x + 16, cy - 9}, {box.min.x + 34, cy + 9}}, theme.accent_live);
  // Half the icon's 26 points shifts the text right, so it starts 44 points into the box, 10 after
  // the icon.
  const float cx = box.center().x + space / 2;
  paint_galley(p, {cx - galley->size.x / 2, cy - galley->size.y / 2}, *galley);
}

}  // namespace tl

#pragma once
// The what's-new view that greets the user after an update, and the licence
// view of the two open-source works the engine relies on. Both dim the
// window, take its input and close with their button or Escape.
#include <cstdint>
#include <string_view>

#include "app/page_blocks.h"
#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;

// What's new, sized from its laid-out list (total: Σ item height + 8) and
// its title's height (none: 0 and no title).
struct WhatsNewLayout {
  float el = 0;     // everything but the list
  float visible = 0;  // the list's visible height v
  Rect panel;
};
WhatsNewLayout whats_new_layout(float total, bool has_title, float title_height);

// A list's scroll bar: thumb height and top, for a list of this total shown v high from y.
struct ListThumb {
  float height = 0, top = 0;
};
ListThumb whats_new_thumb(float y, float visible, float total, float scroll);

// How the view closes in a frame; none keeps it open.
enum class WhatsNewClose : std::uint8_t { none, close, see_all };
WhatsNewClose whats_new_close_action(bool close_clicked, bool see_all_clicked, bool escape_pressed);

// Closing: the view goes, news_seen takes the release's version (saved), the
// badge goes when that is the first new release; see_all also opens the
// released news at their top.
void close_whats_new(App& app, WhatsNewClose how);

// The view waits for the start-up unless the splash is switched off.
bool whats_new_waits(bool startup_done, bool no_splash_env);

// The licence view's scroll bar for an overflow o above the 338 points shown.
ListThumb license_thumb(float overflow, float scroll);

struct LicenseText {
  std::string_view title;     // "Licença do …"
  std::string_view subtitle;  // licence name · project address
  std::string_view text;
};
LicenseText license_text(Licence which);

// The frame's steps, drawing only: the what's-new view returns how it is to
// close, the licence view whether FECHAR or Escape closes it. Window thread.
WhatsNewClose draw_whats_new(App& app, Gui& gui, const Theme& theme, double now);
bool draw_license_view(App& app, Gui& gui, const Theme& theme, double now);

// Acts on both answers of the frame and repaints when a view went.
void apply_view_closes(App& app, Gui& gui, WhatsNewClose whats_new, bool close_license);

}  // namespace tl

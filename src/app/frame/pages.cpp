#include "app/frame/pages.h"

#include "app/pages/about_page.h"
#include "app/app.h"
#include "app/clips/clips_page.h"
#include "app/comunidade_ui.h"
#include "app/effects_page.h"
#include "app/pages/hours_page.h"
#include "app/pages/news_page.h"
#include "app/pages/options_page.h"

namespace tl {

namespace {

// A page whose own file has not landed: the area's frame with its title and
// tabs, no content, and the height it already had.
float frame_only_page(App& app, Gui&, const Theme&, const PageView& view) {
  return page_content_height(app, view.page);
}

}  // namespace

PageFn page_function(PageKind kind) {
  switch (kind) {
    case PageKind::News: return draw_news_page;
    case PageKind::Upcoming: return draw_news_page;
    case PageKind::Clips: return clips_page;
    case PageKind::Options: return draw_options_page;
    case PageKind::About: return draw_about_page;
    case PageKind::Credits: return draw_credits_page;
    case PageKind::Community: return draw_community_page;
    case PageKind::Hours: return draw_hours_page;
    case PageKind::Effects: return draw_effects_page;
  }
  return frame_only_page;
}

}  // namespace tl

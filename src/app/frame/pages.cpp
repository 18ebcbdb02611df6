/*
 * Maps each kind of page to the function that draws it, for draw_page_area to call.
 */
#include "app/frame/pages.h"

#include "app/pages/about_page.h"
#include "app/app.h"
#include "app/clips/clips_page.h"
#include "app/community/comunidade_ui.h"
#include "app/effects/effects_page.h"
#include "app/pages/hours_page.h"
#include "app/pages/news_page.h"
#include "app/pages/options_page.h"

namespace tl {

PageFn page_function(PageKind kind) {
  switch (kind) {
    case PageKind::News: return draw_news_page;
    // Both news kinds share one function, which receives the page number in its PageView.
    case PageKind::Upcoming: return draw_news_page;
    case PageKind::Clips: return clips_page;
    case PageKind::Options: return draw_options_page;
    case PageKind::About: return draw_about_page;
    case PageKind::Credits: return draw_credits_page;
    case PageKind::Community: return draw_community_page;
    case PageKind::Hours: return draw_hours_page;
    case PageKind::Effects: return draw_effects_page;
  }
  // Reached only by a value outside the enumeration, so the caller still gets a callable function.
  return draw_news_page;  // every kind has its page above
}

}  // namespace tl

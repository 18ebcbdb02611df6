#include "app/pages.h"

#include "app/app.h"
#include "app/effects_page.h"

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
    case PageKind::News:
    case PageKind::Upcoming:
    case PageKind::Clips:
    case PageKind::Options:
    case PageKind::About:
    case PageKind::Credits:
    case PageKind::Community:
    case PageKind::Hours: return frame_only_page;
    case PageKind::Effects: return draw_effects_page;
  }
  return frame_only_page;
}

}  // namespace tl

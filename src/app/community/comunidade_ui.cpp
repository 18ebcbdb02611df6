/*
 * Runs one frame of whichever community page is showing. The state is updated first, so the page
 * draws with the results just collected. Drawing records which previews and skins are wanted, and
 * the work for them starts afterwards.
 */
#include "app/community/comunidade_ui.h"

#include <mutex>

#include "app/app.h"
#include "app/community/comunidade_detail.h"
#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_explore.h"
#include "app/community/comunidade_my_colours.h"
#include "app/community/comunidade_publish_page.h"
#include "app/community/comunidade_update.h"
#include "app/gui.h"
#include "skins/skins.h"
#include "skins/textures.h"

namespace tl {

float draw_community_page(App& app, Gui& gui, const Theme& theme, const PageView& view) {
  update_community_page(app, gui, view.now);
  {
    // The skins workers ask for no repaint: poll while they run.
    SkinsState& skins = skins_state();
    std::lock_guard lock(skins.mu);
    if (skins.index_loading || skins.worker_running) gui.request_repaint_after(0.15);
  }
  // Refilled before drawing, so that one frame's cards share a single allowance of skin requests.
  app.community.ui.recoloured.skin_request_budget = kSkinRequestsPerFrame;
  const float y0 = page_area::kContentTop + view.y_offset;
  float bottom = y0;
  switch (view.page) {
    case Page::my_colours: bottom = draw_my_colours(app, gui, theme, view, y0); break;
    case Page::publish: bottom = draw_publish_page(app, gui, theme, view, y0); break;
    case Page::create: bottom = draw_palette_editor(app, gui, theme, view, y0); break;
    default:
      // An open item takes the place of the explore list.
      if (app.community.ui.open_item_id)
        bottom = draw_community_detail(app, gui, theme, view, y0, *app.community.ui.open_item_id);
      else
        bottom = draw_explore_list(app, gui, theme, view, y0);
      break;
  }
  // The previews and skins the cards asked for, now that the page is drawn.
  start_wanted_previews(app.community.state, community_env(app, gui));
  start_requested_skin_work();
  // y0 included view.y_offset, so it is taken out again and the returned value does not shift with
  // the offset.
  return (bottom - view.y_offset) + 40 - 87;
}

}  // namespace tl

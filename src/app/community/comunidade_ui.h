#pragma once
// The page function of the four community pages (7 explore, 8 my colours,
// 9 publish, 10 create): the frame's update, then the page.
#include "app/frame/page_area.h"

namespace tl {

float draw_community_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

}  // namespace tl

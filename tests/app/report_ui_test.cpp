// The problem-report form's geometry: the places the window test clicks and
// reads, and the boxes that must not overlap.
#include <gtest/gtest.h>

#include "app/report/report_ui.h"

namespace tl {
namespace {

TEST(ReportFormLayout, PanelsAndBoxesSitWhereTheFormPutsThem) {
  const ReportFormLayout l = report_form_layout();
  struct Case {
    const char* what;
    Rect got, want;
  };
  const Case cases[] = {
      {"panel, 780 x 640 around (630, 350)", l.panel, {{240, 30}, {1020, 670}}},
      {"sent panel, 560 x 250 around (630, 350)", l.sent_panel, {{350, 225}, {910, 475}}},
      {"description box, 92 high", l.description_box, {{264, 142}, {996, 234}}},
      {"preview box, 22 below the heading to 70 above the bottom", l.preview_box, {{264, 274}, {996, 600}}},
      {"preview scroll area, 10 inside", l.preview_area, {{274, 284}, {986, 590}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(c.got.min.x, c.want.min.x);
    EXPECT_FLOAT_EQ(c.got.min.y, c.want.min.y);
    EXPECT_FLOAT_EQ(c.got.max.x, c.want.max.x);
    EXPECT_FLOAT_EQ(c.got.max.y, c.want.max.y);
  }
  EXPECT_FLOAT_EQ(l.title_y, 52);
  EXPECT_FLOAT_EQ(l.status_y, 616);     // 54 above the bottom
  EXPECT_FLOAT_EQ(l.status_wrap, 472);  // the panel less 308
  EXPECT_FLOAT_EQ(l.sent_text_y, 295);  // 70 below the sent panel's top
  EXPECT_LT(l.status_y + 12.5f, l.panel.max.y);
  EXPECT_GT(l.button_top, l.preview_box.max.y) << "the buttons overlap the preview";
}

}  // namespace
}  // namespace tl

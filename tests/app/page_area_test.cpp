// The page area's decisions: page table and tabs, the rail parents, which
// page draws what, the scroll bar's geometry, wheel smoothing, input under
// overlays, go_to_page and show_toast.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame/page_area.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

TEST(PageArea, TitlesSubtitlesAndTabGroups) {
  struct Case {
    std::uint8_t page;
    const char *title, *subtitle;
    std::vector<std::string> tabs;
    std::size_t selected;
    PageKind kind;
  };
  const std::vector<std::string> news{"LANÇADAS", "EM BREVE"}, about{"SOBRE", "CRÉDITOS"},
      community{"EXPLORAR", "MINHAS CORES", "PUBLICAR", "CRIAR", "EFEITOS"};
  // Page 12 has tab index 4 because the index is the place in the tab list, not a distance between
  // page numbers. Numbers above 12 are included to pin the fallback to the options page.
  const Case cases[] = {
      {1, "Novidades", "O que mudou em cada atualização", news, 0, PageKind::News},
      {2, "Novidades", "O que está sendo preparado", news, 1, PageKind::Upcoming},
      {3, "Clipes", "Seus melhores momentos, em vídeo", {}, 0, PageKind::Clips},
      {4, "Opções", "Ficam salvas neste PC", {}, 0, PageKind::Options},
      {5, "Sobre", "Tamberlune Launcher 1.0.18", about, 0, PageKind::About},
      {6, "Sobre", "Quem tornou o Tamberlune possível", about, 1, PageKind::Credits},
      {7, "Comunidade", "Cores feitas pelos players", community, 0, PageKind::Community},
      {8, "Comunidade", "As cores neste PC", community, 1, PageKind::Community},
      {9, "Comunidade", "A tua cor pra todo mundo", community, 2, PageKind::Community},
      {10, "Comunidade", "Crie a tua cor", community, 3, PageKind::Community},
      {11, "Horas", "Quem mais joga no Tamberlune", {}, 0, PageKind::Hours},
      {12, "Comunidade", "Dash e pulo dos players", community, 4, PageKind::Effects},  // EFEITOS selected
      {13, "Opções", "Ficam salvas neste PC", {}, 0, PageKind::Options},  // above 12: the options page
      {255, "Opções", "Ficam salvas neste PC", {}, 0, PageKind::Options},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.page));
    PageInfo info = page_info(Page(c.page));
    EXPECT_EQ(info.title, c.title);
    EXPECT_EQ(info.subtitle, c.subtitle);
    std::vector<std::string> labels;
    for (const PageTab& t : info.tabs) labels.emplace_back(t.label);
    EXPECT_EQ(labels, c.tabs);
    // tab_index is also called for pages with no tabs, such as 3 and 11, where the answer must be
    // 0.
    EXPECT_EQ(tab_index(info.tabs, Page(c.page)), c.selected);
    EXPECT_EQ(page_kind(Page(c.page)), c.kind);
  }
  // Each tab opens its own page.
  std::vector<int> pages;
  // The community tabs jump from 10 to 12, because 11 is the hours page. Code that counts up from
  // the first tab's page would open the wrong one for the fifth tab.
  for (const PageTab& t : page_info(Page(7)).tabs) pages.push_back(int(t.page));
  EXPECT_EQ(pages, (std::vector<int>{7, 8, 9, 10, 12}));
}

TEST(PageArea, RailParents) {
  // The position in the array is the page number and the value is its parent. Page 12 belongs to 7
  // although 11, in between, is its own parent; 13, past the known pages, also maps to itself.
  const std::uint8_t parent[] = {0, 1, 1, 3, 4, 5, 5, 7, 7, 7, 7, 11, 7, 13};
  for (std::uint8_t page = 0; page < std::size(parent); ++page) {
    SCOPED_TRACE(int(page));
    EXPECT_EQ(rail_parent(Page(page)), Page(parent[page]));
  }
}

TEST(PageArea, ContentHeightsStoredAndFixed) {
  // Each stored height gets a different value, so a page that reads another page's field fails.
  // The news height is left at its initial 600, which pages 1 and 2 are expected to return.
  App app;
  app.clips.clips_height = 900;
  app.community.community_height = 1500;
  app.effects.effects_height = 800;
  app.hours.height = 700;
  struct Case {
    std::uint8_t page;
    float height;
  };
  // Pages 7 to 10 read the one community height, while 12 has its own. Page 40 gets the same 1047
  // as the options page, in line with the fallback in the page table.
  const Case cases[] = {{1, 600},  {2, 600},  {3, 900},  {4, 1047}, {5, 470},  {6, 700}, {7, 1500},
                        {8, 1500}, {9, 1500}, {10, 1500}, {11, 700}, {12, 800}, {40, 1047}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.page));
    EXPECT_EQ(page_content_height(app, Page(c.page)), c.height);
  }
  // The open picker makes the options page 180 points taller: 1047 + 180 = 1227.
  app.picker_open = true;
  EXPECT_EQ(page_content_height(app, Page(4)), 1227);

  // A returned height is stored only when it moved by more than half a point.
  EXPECT_FALSE(store_page_height(app, Page(1), 600.4f));
  // 600.4 is 0.4 away from 600 and is dropped; 600.6 is 0.6 away and replaces it. The return value
  // tells the caller whether the height was stored.
  EXPECT_EQ(app.news_height, 600);
  EXPECT_TRUE(store_page_height(app, Page(1), 600.6f));
  EXPECT_EQ(app.news_height, 600.6f);
  EXPECT_TRUE(store_page_height(app, Page(8), 300));
  EXPECT_EQ(app.community.community_height, 300);  // the community pages share theirs
  EXPECT_FALSE(store_page_height(app, Page(4), 3000));   // fixed heights are not stored
  EXPECT_FALSE(store_page_height(app, Page(5), 3000));
}

TEST(PageArea, ScrollBarGeometry) {
  struct Case {
    float h, offset, t;
    float max_scroll, thumb, free, top, x0;
  };
  // The figures fit a view of 613 points and a track of 531 that starts at y 159. For 1226 points
  // the thumb is 531 * 613 / 1226 = 265.5, which leaves 265.5 free. Offset 306.5 is half of the
  // 613 that can be scrolled, so the top is 159 + 132.75 = 291.75. For 100000 points the share
  // would be about 3.3, so the minimum of 40 applies and 491 stays free.
  const Case cases[] = {
      {613, 0, 0, 0, 531, 0, 159, 1051},           // fits: no scrolling
      {400, 0, 0, 0, 531, 0, 159, 1051},
      {1226, 0, 0, 613, 265.5f, 265.5f, 159, 1051},
      {1226, 613, 0, 613, 265.5f, 265.5f, 424.5f, 1051},
      {1226, 306.5f, 1, 613, 265.5f, 265.5f, 291.75f, 1047},  // hovered: 9 points wide
      {100000, 0, 0, 99387, 40, 491, 159, 1051},  // the thumb stops at 40
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " at " << c.offset);
    // The third argument is the hover amount: at 0 the bar's left edge is at 1051, at 1 it is at
    // 1047.
    ScrollBar b = scroll_bar(c.h, c.offset, c.t);
    EXPECT_FLOAT_EQ(b.max_scroll, c.max_scroll);
    EXPECT_FLOAT_EQ(b.thumb_height, c.thumb);
    EXPECT_FLOAT_EQ(b.free, c.free);
    EXPECT_FLOAT_EQ(b.thumb_top, c.top);
    EXPECT_FLOAT_EQ(b.x0, c.x0);
  }
  // Offsets are held between 0 and the maximum scroll, and a maximum of 0 forces 0.
  EXPECT_EQ(clamp_scroll(-5, 100), 0);
  EXPECT_EQ(clamp_scroll(150, 100), 100);  // a page that shrank below the offset
  EXPECT_EQ(clamp_scroll(50, 0), 0);
}

TEST(PageArea, TrackClicksStepAPageAndDragsFollowTheThumb) {
  // Clicks at y 680 on a 2000-point page: 0 -> 521.05 -> 1042.1 -> 1387 (clamped).
  float offset = 0;
  // One step is 521.05 points, 85% of the 613-point view, so some of the old content stays
  // visible. The limit is 2000 - 613 = 1387. By the fourth click the thumb covers about 527 to
  // 690, so y 680 lands on it and the offset stays.
  const float want[] = {521.05f, 1042.1f, 1387, 1387};
  for (float w : want) {
    // The bar is worked out again from the new offset for each click, since the thumb's place
    // decides whether the click is below it, above it or on it.
    offset = track_click(offset, 680, scroll_bar(2000, offset, 0));
    EXPECT_FLOAT_EQ(offset, w);
  }
  // Above the thumb steps back; on the thumb nothing moves.
  ScrollBar b = scroll_bar(2000, 1387, 0);
  // y 170 lies between the track's start at 159 and the thumb, so the page goes back one step:
  // 1387 - 521.05 = 865.95.
  EXPECT_FLOAT_EQ(track_click(1387, 170, b), 865.95f);
  EXPECT_EQ(track_click(1387, b.thumb_top + 5, b), 1387);

  // Dragging: the grab keeps the pointer where it took the thumb.
  ScrollBar top = scroll_bar(1226, 0, 0);  // thumb 159..424.5, free 265.5
  // The grab is the pointer's distance from the thumb's top: 200 - 159 = 41. Passing it to
  // drag_offset unchanged keeps the thumb from jumping when the drag starts.
  EXPECT_FLOAT_EQ(drag_grab(200, top), 41);
  EXPECT_FLOAT_EQ(drag_grab(600, top), 265.5f / 2);  // outside: the thumb's middle
  EXPECT_FLOAT_EQ(drag_offset(200, 41, top), 0);
  // Moving 132.75 points covers half of the 265.5 free, so the page moves half of its 613: 306.5.
  EXPECT_FLOAT_EQ(drag_offset(200 + 132.75f, 41, top), 306.5f);
  EXPECT_FLOAT_EQ(drag_offset(2000, 41, top), 613);  // past the end: clamped
  EXPECT_FLOAT_EQ(drag_offset(-50, 41, top), 0);
  // A page that fits leaves 0 free, so the offset must be 0 and not come from a division by that
  // length.
  EXPECT_EQ(drag_offset(300, 10, scroll_bar(613, 0, 0)), 0);  // no free track
}

TEST(PageArea, WheelIsSmoothedAndLosesNothing) {
  SmoothWheel w;
  // The sign carries through: negative notches give negative distances, at 50 points a notch.
  w.add_notches(-2);  // two notches down: 100 points
  float total = 0, first_tenth = 0;
  // Simulates one second at 60 frames a second. Frames 0 to 6 cover the first tenth, from time 0
  // to 6/60.
  for (int frame = 0; frame < 60; ++frame) {
    float d = w.take(frame / 60.0);
    total += d;
    if (frame <= 6) first_tenth += d;
  }
  // The parts handed out over the frames must add up to the whole distance, so the end of the
  // movement may not be cut off or rounded away.
  EXPECT_FLOAT_EQ(total, -100);
  EXPECT_LT(first_tenth, -90);  // most of it within a tenth of a second
  EXPECT_GT(first_tenth, -100);  // but not at once
  // Once the distance is used up the wheel must report rest, and a later take must add nothing.
  EXPECT_FALSE(w.moving());
  EXPECT_EQ(w.take(2.0), 0);
}

TEST(PageArea, InputIsBlockedUnderOverlays) {
  test::EnvGuard env;
  // Cleared so that a value in the tester's own environment can't decide the splash cases.
  env.unset("TAMBERLUNE_NO_SPLASH");
  struct Case {
    const char* name;
    std::function<void(App&)> set;
    bool blocked;
  };
  const Case cases[] = {
      {"nothing open", [](App&) {}, false},
      {"a job's message", [](App& a) { a.snapshot.modal_message = ModalMessage{"t", "x"}; }, true},
      {"the changed-file question",
       [](App& a) { a.snapshot.classic_launch = ClassicLaunchQuestion{GameInstall{}, "ab"}; }, true},
      {"the window-fix confirmation", [](App& a) { a.window_fix_request = WindowFixRequest{}; }, true},
      {"what's new", [](App& a) { a.views.whats_new = Release{}; }, true},
      {"the licence view", [](App& a) { a.views.license_open = true; }, true},
      {"the splash on screen", [](App& a) { a.splash.splash_shown_at = 0.0; }, true},
      {"the splash gone", [](App& a) {
         // Both fields are set on purpose: no_splash must win over a splash that has a start time.
         a.splash.splash_shown_at = 0.0;
         a.splash.no_splash = true;
       }, false},
      {"the report notice after start-up", [](App& a) {
         // The notice blocks only together with startup_done; a later row sets the notice alone
         // and expects input to pass.
         a.report_notice = true;
         a.snapshot.startup_done = true;
       }, true},
      {"the report notice waits for start-up", [](App& a) { a.report_notice = true; }, false},
      {"the clip player", [](App& a) { a.clips.player_open = true; }, true},
      {"a toast does not block", [](App& a) { a.toast = Toast{"oi", 0}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh App for each row, so the state set by that row alone explains the result.
    App app;
    c.set(app);
    EXPECT_EQ(page_input_blocked(app), c.blocked);
  }
}

TEST(PageArea, GoToPageMarksTheNewsSeenOnce) {
  test::TempDir dir;
  test::EnvGuard env;
  const auto conf = dir / "launcher.conf";
  env.set("TAMBERLUNE_CONF", conf.string());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> releases;  // version, tag
    std::string saved;
  };
  // In the first row the newest entry is tagged EM BREVE, so 1.0.18 is saved and not 1.0.19: the
  // tag decides, not the position. Without a NOVO entry the key is still written, with an empty
  // value.
  const Case cases[] = {
      {"the first NOVO release", {{"1.0.19", "EM BREVE"}, {"1.0.18", "NOVO"}}, "news_seen=1.0.18\n"},
      {"no NOVO release: an empty value", {{"1.0.17", ""}}, "news_seen=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first, so its presence later shows that go_to_page wrote it.
    std::filesystem::remove(conf);
    App app;
    auto list = std::make_shared<std::vector<Release>>();
    for (auto& [v, t] : c.releases) list->push_back(Release{v, "", t, "", "", {}});
    app.snapshot.changelog = list;
    // The options page is visited first to show that opening a page other than the news saves
    // nothing.
    go_to_page(app, Page(4));
    EXPECT_EQ(app.page, Page(4));
    EXPECT_FALSE(std::filesystem::exists(conf));
    go_to_page(app, Page(1));
    EXPECT_EQ(app.page, Page(1));
    EXPECT_TRUE(app.news_seen_current);
    EXPECT_EQ(test::read_all(conf), c.saved);
    // Deleting the file makes a second write visible. With news_seen_current already true, going
    // away to page 2 and back to page 1 must not create it again.
    std::filesystem::remove(conf);
    go_to_page(app, Page(2));
    go_to_page(app, Page(1));  // later visits change nothing
    EXPECT_FALSE(std::filesystem::exists(conf));
  }
}

TEST(PageArea, ToastReplacesTheOneShown) {
  App app;
  show_toast(app, 1.5, "um");
  show_toast(app, 2.0, "dois");
  ASSERT_TRUE(app.toast);
  EXPECT_EQ(app.toast->text, "dois");
  // The time is replaced along with the text; with the old 1.5 the second toast would count as
  // having been on screen for longer than it was.
  EXPECT_EQ(app.toast->shown_at, 2.0);
}

}  // namespace
}  // namespace tl

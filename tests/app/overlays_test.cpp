// The frame's overlays that are not dialogs: toast timing and box, the
// splash timeline (with reduced motion too), what's new's layout and its
// three ways to close, and the licence view's scroll bar and texts.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame/splash.h"
#include "app/frame/toast.h"
#include "app/frame/whats_new.h"
#include "core/settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

TEST(Toast, LifeFadeAndRepaint) {
  struct Case {
    double age;
    bool expired;
    float alpha;
    double repaint_after;
  };
  // Alpha rises over the first 0.15 s, holds until 2.8 and falls until 2.95, where the toast is
  // fully transparent but not yet expired. While it holds, repaint_after is the time left to 2.8,
  // such as 2.8 - 0.15 = 2.65; during a fade it is 0, so the next frame follows at once.
  const Case cases[] = {
      {0, false, 0, 0},          {0.075, false, 0.5f, 0},    {0.15, false, 1, 2.65}, {1.0, false, 1, 1.8},
      {2.8, false, 1, 0},        {2.875, false, 0.5f, 0},    {2.95, false, 0, 0},    {2.951, true, 0, 0},
      {10, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    const ToastFrame f = toast_frame(c.age);
    EXPECT_EQ(f.expired, c.expired);
    if (c.expired) continue;
    EXPECT_NEAR(f.alpha, c.alpha, 1e-5);
    EXPECT_NEAR(f.repaint_after, c.repaint_after, 1e-9);
  }
}

TEST(Toast, IconWrapAndBox) {
  EXPECT_EQ(toast_icon("Engine atualizada para a 1.1.43."), "engine");
  EXPECT_EQ(toast_icon("Patches atualizados."), "refresh");
  EXPECT_EQ(toast_icon("A engine atualizada"), "");
  EXPECT_EQ(toast_icon(""), "");
  // On the play page the room runs from 222 to 742, less 36 of padding: 484. The flag takes 26
  // more.
  EXPECT_FLOAT_EQ(toast_wrap(Page::play, false), 484);
  EXPECT_FLOAT_EQ(toast_wrap(Page::play, true), 458);
  EXPECT_FLOAT_EQ(toast_wrap(Page::options, false), 780);
  EXPECT_FLOAT_EQ(toast_wrap(Page::news, true), 754);

  // Centred on (222 + r) / 2; rising 10 points while it fades in; at least 40 high.
  Rect b = toast_box(Page::play, false, 100, 10, 1);
  EXPECT_FLOAT_EQ(b.center().x, 482);
  EXPECT_FLOAT_EQ(b.width(), 136);
  EXPECT_FLOAT_EQ(b.height(), 40);
  EXPECT_FLOAT_EQ(b.max.y, 678);
  // The width is 300 + 26 + 36 = 362 and the height 40 + 21 = 61. At alpha 0.5 half of the rise is
  // still to go, so the bottom is at 683, not 678.
  b = toast_box(Page::options, true, 300, 40, 0.5f);
  EXPECT_FLOAT_EQ(b.center().x, 630);
  EXPECT_FLOAT_EQ(b.width(), 362);
  EXPECT_FLOAT_EQ(b.height(), 61);
  EXPECT_FLOAT_EQ(b.max.y, 683);
}

// One splash run: frames at the given times, start-up done from done_at on.
struct SplashRun {
  // Carried from frame to frame: the clock's start, the leave time and the end of the splash live
  // here, so calls to at() must go forward in time.
  SplashState state;
  bool reduced = false;
  double done_at = 1e9;
  std::uint64_t phase = 0;
  SplashFrame at(double now) {
    return splash_step(state, {now, now >= done_at, reduced, phase});
  }
};

TEST(Splash, QuickStartStaysHalfASecondThenFades) {
  struct Case {
    bool reduced;
    double leave_at, gone_after;
  };
  // Reduced motion cuts both the shortest stay, from 0.5 to 0.15 s, and the fade, from 0.28 to
  // 0.12 s.
  for (const Case& c : {Case{false, 0.5, 0.28}, Case{true, 0.15, 0.12}}) {
    SCOPED_TRACE(c.reduced);
    SplashRun run;
    run.reduced = c.reduced;
    run.done_at = 10.1;  // a start-up done 0.1 s after the first frame
    SplashFrame f = run.at(10.0);  // the first frame sets its clock
    EXPECT_TRUE(f.drawn);
    EXPECT_TRUE(f.blocks_input);
    EXPECT_EQ(f.status, "Carregando os patches");
    EXPECT_FLOAT_EQ(f.progress_target, 0.5f / 3);
    f = run.at(10.1);
    EXPECT_EQ(f.status, "Pronto");
    EXPECT_FLOAT_EQ(f.progress_target, 1);
    // Start-up has been done since 10.1, yet 0.01 s before the shortest stay is over no leave time
    // is set.
    run.at(10 + c.leave_at - 0.01);
    EXPECT_FALSE(run.state.splash_leave_at);
    f = run.at(10 + c.leave_at);
    ASSERT_TRUE(run.state.splash_leave_at);
    EXPECT_DOUBLE_EQ(*run.state.splash_leave_at, 10 + c.leave_at);
    EXPECT_FALSE(f.still_checking);
    EXPECT_FLOAT_EQ(f.opacity, 1);
    f = run.at(10 + c.leave_at + c.gone_after / 2);
    EXPECT_NEAR(f.opacity, 0.5f, 1e-4);
    f = run.at(10 + c.leave_at + c.gone_after);
    EXPECT_FALSE(f.drawn);
    EXPECT_TRUE(run.state.no_splash);
    EXPECT_FALSE(run.at(20).drawn);  // it never comes back
  }
}

TEST(Splash, SlowStartLeavesAfterTwoAndAHalfSecondsWithANotice) {
  SplashRun run;
  run.phase = 2;
  EXPECT_EQ(run.at(0).status, "Conferindo o arquivo do jogo");
  EXPECT_EQ(run.at(1.3).status, "Quase lá…");
  SplashFrame f = run.at(2.5);
  EXPECT_FALSE(run.state.splash_leave_at);  // not yet: it leaves only once d > 2.5
  // The fade counts from this frame, the first one past 2.5, and not from 2.5 itself. So opacity
  // is 1 - 0.1 / 0.28 = 0.64 at 2.7 and 0.29 at 2.8, and at 2.9 the 0.28 s are over.
  f = run.at(2.6);
  EXPECT_TRUE(f.still_checking);
  EXPECT_TRUE(run.state.splash_leave_at);
  f = run.at(2.7);
  EXPECT_FALSE(f.still_checking);  // the notice goes out once
  EXPECT_NEAR(f.opacity, 1 - 0.1f / 0.28f, 1e-4);
  EXPECT_TRUE(f.blocks_input);
  EXPECT_FALSE(run.at(2.8).blocks_input);  // below half opacity the window takes input again
  EXPECT_FALSE(run.at(2.9).drawn);
}

TEST(Splash, EntranceGlintAndPhases) {
  SplashRun run;
  run.at(0);
  SplashFrame f = run.at(0.18);
  // Half of the entrance time has passed, eased by a cube: 1 - 0.5 * 0.5 * 0.5 = 0.875. The glint
  // is still 0 here, reaches 1 at 0.33 and is gone by 0.5.
  EXPECT_NEAR(f.entrance, 1 - std::pow(1 - 0.5f, 3), 1e-5);
  EXPECT_NEAR(f.glint, 0, 1e-6);
  f = run.at(0.33);
  EXPECT_NEAR(f.glint, 1, 1e-5);
  f = run.at(0.5);
  EXPECT_FLOAT_EQ(f.entrance, 1);
  EXPECT_NEAR(f.glint, 0, 1e-5);

  SplashRun reduced;
  reduced.reduced = true;
  f = reduced.at(0);
  EXPECT_FLOAT_EQ(f.entrance, 1);  // full size from the first frame
  EXPECT_FLOAT_EQ(reduced.at(0.33).glint, 0);

  const char* words[] = {"Carregando os patches", "Procurando o jogo", "Conferindo o arquivo do jogo", "Abrindo",
                         "Abrindo"};
  // Progress aims at the middle of the current phase, in thirds: phase 1 gives 1.5 / 3 = 0.5.
  for (std::uint64_t phase = 0; phase < 5; ++phase) {
    SplashRun r;
    r.phase = phase;
    SCOPED_TRACE(phase);
    EXPECT_EQ(r.at(0).status, words[phase]);
    EXPECT_FLOAT_EQ(r.at(0).progress_target, float((double(phase) + 0.5) / 3));
  }
  // With the flag set beforehand the splash's clock never starts, so splash_shown_at stays empty.
  SplashState off;
  off.no_splash = true;
  EXPECT_FALSE(splash_step(off, {0, false, false, 0}).drawn);
  EXPECT_FALSE(off.splash_shown_at);
}

TEST(WhatsNew, LayoutListAndThumb) {
  WhatsNewLayout l = whats_new_layout(200, false, 0);
  EXPECT_FLOAT_EQ(l.el, 138);  // no title: the heading is followed by the list
  EXPECT_FLOAT_EQ(l.visible, 200);
  // The panel is centred on y 350: it is 138 + 200 = 338 high, so its top lies 169 above.
  EXPECT_FLOAT_EQ(l.panel.min.y, 350 - 169);
  EXPECT_FLOAT_EQ(l.panel.min.x, 342);
  EXPECT_FLOAT_EQ(l.panel.max.x, 918);
  l = whats_new_layout(2000, true, 20);
  EXPECT_FLOAT_EQ(l.el, 168);
  // A long list gets what el leaves of a 620-high panel, 620 - 168 = 452; the short one above was
  // shown whole.
  EXPECT_FLOAT_EQ(l.visible, 452);
  EXPECT_FLOAT_EQ(l.panel.height(), 620);

  // The track is 8 shorter than the view, 452 - 8 = 444, and the thumb takes the visible share of
  // it: 444 * 452 / 2000, about 100.
  ListThumb t = whats_new_thumb(300, 452, 2000, 0);
  EXPECT_NEAR(t.height, 452.0f * 444 / 2000, 1e-3);
  EXPECT_FLOAT_EQ(t.top, 300);
  // Scrolled to the end. The share would be about 10, so the height is raised to 24, and the top
  // allows for that: the thumb still ends with the track, at 744.
  t = whats_new_thumb(300, 452, 20000, 20000 - 452);
  EXPECT_FLOAT_EQ(t.height, 24);  // never below 24
  EXPECT_FLOAT_EQ(t.top, 300 + 452 - 8 - 24);
}

TEST(WhatsNew, EscapeCloseAndSeeAll) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("TAMBERLUNE_CONF", (dir / "launcher.conf").string());
  struct Case {
    bool close, all, escape;
    WhatsNewClose how;
    const char* version;
    bool seen_current;
    Page page;
  };
  const Case cases[] = {
      {false, false, false, WhatsNewClose::none, "1.0.17", false, Page::options},
      {false, false, true, WhatsNewClose::close, "1.0.17", true, Page::options},
      {true, false, false, WhatsNewClose::close, "1.0.17", true, Page::options},
      {false, true, false, WhatsNewClose::see_all, "1.0.17", true, Page::news},
      {true, true, true, WhatsNewClose::see_all, "1.0.16", false, Page::news},  // not the first new release
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.close << c.all << c.escape << c.version);
    App app;
    // Both releases carry the same tag, so their order decides: closing the first sets
    // news_seen_current, closing 1.0.16 leaves it false.
    app.snapshot.changelog = std::make_shared<const std::vector<Release>>(
        std::vector<Release>{{"1.0.17", "", "NOVO", "", "", {}}, {"1.0.16", "", "NOVO", "", "", {}}});
    app.views.whats_new = Release{c.version, "", "NOVO", "", "", {}};
    app.page = Page::options;
    // A scroll already waiting: see_all replaces it with 0, so the news page starts at its top,
    // while a plain close keeps it.
    app.pending_scroll = 300;
    set_setting(app.settings, "skin", "Lua");
    // See-all wins when several inputs arrive together, as in the last case.
    const WhatsNewClose how = whats_new_close_action(c.close, c.all, c.escape);
    EXPECT_EQ(how, c.how);
    close_whats_new(app, how);
    if (how == WhatsNewClose::none) {
      EXPECT_TRUE(app.views.whats_new);
      continue;
    }
    EXPECT_FALSE(app.views.whats_new);
    EXPECT_EQ(app.news_seen_current, c.seen_current);
    EXPECT_EQ(app.page, c.page);
    EXPECT_EQ(app.pending_scroll, how == WhatsNewClose::see_all ? std::optional<float>(0) : std::optional<float>(300));
    // news_seen is written with the rest of the list.
    const Settings saved = load_settings();
    EXPECT_EQ(get_setting(saved, "news_seen"), c.version);
    EXPECT_EQ(get_setting(saved, "skin"), "Lua");
  }
  EXPECT_TRUE(whats_new_waits(false, false));
  EXPECT_FALSE(whats_new_waits(false, true));
  EXPECT_FALSE(whats_new_waits(true, false));
}

TEST(LicenseView, TextsAndScrollBar) {
  const LicenseText dxvk = license_text(Licence::dxvk);
  EXPECT_EQ(dxvk.title, "Licença do DXVK");
  EXPECT_TRUE(dxvk.subtitle.starts_with("zlib · "));
  EXPECT_NE(dxvk.text.find("zlib/libpng license"), std::string_view::npos);
  const LicenseText port = license_text(Licence::engine_port);
  EXPECT_TRUE(port.title.starts_with("Licença do "));
  EXPECT_TRUE(port.subtitle.starts_with("MIT · "));
  EXPECT_NE(port.text.find("Permission is hereby granted, free of charge"), std::string_view::npos);

  ListThumb t = license_thumb(100, 0);
  // 118300 is 350 * 338: the track's height times the view's, divided by the whole text, 338 plus
  // a scroll range of 100. Scrolled by the full 100, the thumb ends with the track at 178 + 350.
  EXPECT_FLOAT_EQ(t.height, 118300.0f / 438);
  EXPECT_FLOAT_EQ(t.top, 178);
  t = license_thumb(100, 100);
  EXPECT_FLOAT_EQ(t.top, 178 + 350 - 118300.0f / 438);
  EXPECT_FLOAT_EQ(license_thumb(100000, 0).height, 30);  // never below 30
}

}  // namespace
}  // namespace tl

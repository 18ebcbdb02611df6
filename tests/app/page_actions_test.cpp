// The credits' and the hours page's clicks acted on after drawing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/gui.h"
#include "app/pages/about_page.h"
#include "app/pages/hours_page.h"
#include "core/pending.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

TEST(CreditsActions, EachButtonOpensItsLicenceAtTheTop) {
  for (const Licence which : {Licence::engine_port, Licence::dxvk}) {
    SCOPED_TRACE(int(which));
    App app;
    // The view starts on the other licence, scrolled to 120, so the checks below pass only if
    // open_licence_view sets both the licence and the scroll. With the same licence and a scroll
    // of 0 they would hold even if it did nothing.
    app.views.license_which = which == Licence::dxvk ? Licence::engine_port : Licence::dxvk;
    app.views.license_scroll = 120;
    open_licence_view(app, which);
    EXPECT_TRUE(app.views.license_open);
    EXPECT_EQ(app.views.license_which, which);
    EXPECT_EQ(app.views.license_scroll, 0);
  }
}

// A page turn asks the server for that page (here one that refuses the
// connection) and records when.
TEST(HoursActions, APageTurnAsksForThatPage) {
  test::TempDir dir;
  test::EnvGuard env;
  // Set before any App exists, so the data folder and the settings file lie in the temporary
  // folder.
  env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("TAMBERLUNE_CONF", (dir / "launcher.conf").string());
  for (const std::uint64_t page : {std::uint64_t{1}, std::uint64_t{3}}) {
    SCOPED_TRACE(page);
    App app;
    Gui gui{nullptr, Repaint()};
    set_setting(app.settings, "status_url", "http://127.0.0.1:1/status");
    turn_hours_page(app, gui, 42, page);
    EXPECT_EQ(app.hours.page, page);
    EXPECT_EQ(app.hours.requested_at, 42);
    {
      // The request may still be running, so the shared data is read under its mutex. The inner
      // block gives the lock back before the wait below.
      std::lock_guard lock(app.hours.shared->mutex);
      EXPECT_EQ(app.hours.shared->data.requested_page, page);
    }
    // Waits for the background request to finish before this App goes out of scope and the next
    // page starts. The limit turns a hang into a failure.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pending_loads() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the hours request never ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace
}  // namespace tl

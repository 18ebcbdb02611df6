// The frame's clicks acted on after drawing: the rail, the page tabs' and
// the update card's page changes, a dialog's answer, the report notice and
// the report form, against a real App, settings file and WorkState.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame/dialogs.h"
#include "app/frame/rail.h"
#include "app/gui.h"
#include "app/report/report_ui.h"
#include "app/app_actions_fixture.h"

namespace tl {
namespace {

// The tests build the action a drawn frame would return, pass it to the matching apply function
// and compare the app's state, its toast and the text of launcher.conf. The fixture starts on the
// options page, so a page change is visible, and gives the snapshot a changelog with one release,
// whose version is what a visit to the news records. The rows of a table share one app, so each
// loop puts back the fields its action may touch before applying it.
class FrameActions : public test::AppActionsTest {
protected:
  void SetUp() override {
    AppActionsTest::SetUp();
    app.snapshot.changelog =
        std::make_shared<const std::vector<Release>>(std::vector<Release>{{"1.0.18", "", "NOVO", "", "", {}}});
    app.page = Page::options;
  }
};

TEST_F(FrameActions, RailEntriesChangePage) {
  struct Case {
    const char* name;
    RailAction action;
    Page page;
    const char* conf;  // the first visit to the news writes news_seen
  };
  const Case cases[] = {
      {"nothing clicked", {}, Page::options, ""},
      {"the news", {Page::news}, Page::news, "news_seen=1.0.18\n"},
      {"the clips", {Page::clips}, Page::clips, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the file gone, conf() shows only what this row writes, or "" if it writes nothing.
    // news_seen_current also goes back to false, since the version is written on a first visit.
    std::filesystem::remove(dir / "launcher.conf");
    app.page = Page::options;
    app.news_seen_current = false;
    apply_rail_action(app, gui, c.action);
    EXPECT_EQ(app.page, c.page);
    EXPECT_EQ(conf(), c.conf);
    EXPECT_FALSE(app.report_form);
  }
}

TEST_F(FrameActions, OverlayClicks) {
  struct Case {
    const char* name;
    OverlayAction action;
    bool message, busy;  // before: a job's message waits, a launch is under way
    Page page;
    std::optional<float> scroll;
    const char* toast;
    bool message_after;
  };
  // The scroll of 300 is a marker: it survives where the page stays, while going to the news
  // replaces it with 0 so that the page opens at its top. The repair answer is turned down with a
  // toast because a game is running.
  const Case cases[] = {
      {"nothing clicked", std::monostate{}, true, false, Page::options, 300, "", true},
      {"Ver novidades", overlay_action::SeeNews{}, false, false, Page::news, 0, "", false},
      {"ENTENDI on a message", overlay_action::Answer{DialogKind::message, 1}, true, false, Page::options, 300, "",
       false},
      {"CORRIGIR AGORA during a play", overlay_action::Answer{DialogKind::repair, 1}, false, true, Page::options, 300,
       "Feche o jogo primeiro.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.page = Page::options;
    app.pending_scroll = 300;
    app.toast.reset();
    app.snapshot.launch.reset();
    if (c.busy) app.snapshot.launch = LaunchProgress{{"a"}, LaunchProgress::GameRunning{}, 0, false};
    // The repair answer has a request to act on, so the running game is what stops it. Its paths
    // lie in the temp folder, away from real files.
    app.window_fix_request = WindowFixRequest{dir / "p", dir / "p", dir / "p.bak", ""};
    // The lock lasts for this statement only; it has to be free again before apply_overlay_action
    // runs, as that works on the same state.
    lock_work_state(app.work)->modal_message =
        c.message ? std::optional<ModalMessage>(ModalMessage{"Oi", "texto"}) : std::nullopt;
    apply_overlay_action(app, gui, 0, c.action);
    EXPECT_EQ(app.page, c.page);
    EXPECT_EQ(app.pending_scroll, c.scroll);
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(lock_work_state(app.work)->modal_message.has_value(), c.message_after);
    EXPECT_FALSE(app.report_form);
  }
}

TEST_F(FrameActions, ReportNoticeAnswers) {
  struct Case {
    NoticeAction action;
    const char* conf_has;  // "" when nothing is written
    bool notice_after, reports_after;
  };
  // Both answers close the notice and record that it was answered; they differ in whether
  // automatic reports stay on. With no answer the file is not written and the notice stays open.
  for (const Case& c : {Case{NoticeAction::none, "", true, true}, Case{NoticeAction::keep, "relatorios_auto=1\n", false, true},
                        Case{NoticeAction::turn_off, "relatorios_auto=0\n", false, false}}) {
    SCOPED_TRACE(int(c.action));
    std::filesystem::remove(dir / "launcher.conf");
    app.report_notice = true;
    app.reports_auto = true;
    apply_notice_action(app, gui, 0, c.action);
    // The first character of an empty string is its terminator, so this is false for the row that
    // expects no file.
    if (*c.conf_has) {
      EXPECT_NE(conf().find(c.conf_has), std::string::npos) << conf();
      EXPECT_NE(conf().find("relatorios_aviso=1\n"), std::string::npos) << conf();
    } else {
      EXPECT_EQ(conf(), "");
    }
    EXPECT_EQ(app.report_notice, c.notice_after);
    EXPECT_EQ(app.reports_auto, c.reports_after);
  }
}

// A send already under way is not started again; closing drops the form
// even in the frame a send starts.
TEST_F(FrameActions, ReportFormClicks) {
  struct Case {
    const char* name;
    ReportFormAction action;
    bool open_after;
  };
  const Case cases[] = {
      {"nothing clicked", {}, true},
      {"ENVIAR while sending", {.send = true}, true},
      {"CANCELAR", {.close = true}, false},
      {"the automatic send and FECHAR", {.send = true, .close = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.report_form = ReportForm{};
    // A report is in place, so the form has something to send and the Sending phase set next is
    // what holds a second send back.
    app.report_form->report.emplace();
    app.report_form->send->state = ReportSendState{ReportSendState::Phase::Sending};
    // Closing resets app.report_form, so the state is reached through this copy of the pointer,
    // which stays usable after the form is gone.
    const auto send = app.report_form->send;
    apply_report_form_action(app, gui, c.action);
    EXPECT_EQ(app.report_form.has_value(), c.open_after);
    EXPECT_EQ(send->state.phase, ReportSendState::Phase::Sending);
  }
}

}  // namespace
}  // namespace tl

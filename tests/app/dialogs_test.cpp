/*
 * Checks the launcher's dialogs in two layers. The plain tests feed tables of inputs to the
 * functions that choose a dialog, its buttons and texts, the update card, and when autoplay or the
 * report notice is due, so no window or job is involved. The fixture tests then pass button
 * answers to a real work state and look at what is left: the pending request, the toast, the busy
 * flag and the files on disk. State placed in the work state reaches the dialogs only through the
 * snapshot, so those tests copy it across before asking which dialog is pending.
 */
#include "app/frame/dialogs.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_actions_fixture.h"
#include "app/gui.h"

namespace tl {
namespace {

TEST(Dialogs, PriorityAndButtons) {
  struct Case {
    bool fix, question, message;
    DialogKind want;
  };
  // The order is repair, then changed file, then message. With all three flags set the result is
  // repair, and a lower dialog appears only once those above it are gone.
  const Case cases[] = {
      {false, false, false, DialogKind::none},       {true, true, true, DialogKind::repair},
      {false, true, true, DialogKind::changed_file}, {false, false, true, DialogKind::message},
      {true, false, false, DialogKind::repair},
  };
  for (const Case& c : cases) EXPECT_EQ(pending_dialog(c.fix, c.question, c.message), c.want);

  struct Buttons {
    DialogKind kind;
    std::string_view b0, b1;
    bool danger1;
  };
  // Button positions matter because answers are passed as an index: 1 is the repairing or
  // restoring choice in the first two dialogs, but plain dismissal in the message dialog. Index 0
  // is never marked as dangerous.
  const Buttons table[] = {{DialogKind::repair, "CANCELAR", "CORRIGIR AGORA", true},
                           {DialogKind::changed_file, "MANTER O ATUAL", "VOLTAR O DE ANTES", true},
                           {DialogKind::message, "REPORTAR PROBLEMA", "ENTENDI", false}};
  for (const Buttons& b : table) {
    auto got = dialog_buttons(b.kind);
    EXPECT_EQ(got[0].label, b.b0);
    EXPECT_FALSE(got[0].danger);
    EXPECT_EQ(got[1].label, b.b1);
    EXPECT_EQ(got[1].danger, b.danger1);
  }
}

// The head is the first 12 bytes, or "?" when they can't be cut out whole. "0123456789a" has 11
// bytes, so it is too short; with "é" added it has 13, but a cut at 12 would leave half a UTF-8
// character.
TEST(Dialogs, DigestHead) {
  EXPECT_EQ(digest_head(std::string(52, 'a') + "0123456789ab"), std::string(12, 'a'));
  EXPECT_EQ(digest_head("0123456789ab"), "0123456789ab");
  EXPECT_EQ(digest_head("0123456789a"), "?");
  EXPECT_EQ(digest_head("0123456789aé"), "?");  // the 12th byte ends inside "é"
  EXPECT_NE(changed_file_body(std::string(64, 'f')).find("(hash `ffffffffffff`)"), std::string::npos);
  WindowFixRequest r{"/p", "/p/w.sol", "/p.bak", "Só isso."};
  EXPECT_NE(repair_body(r).find("apagar:\n\n`/p/w.sol`\n\n**Backup:** `/p.bak`\n\nSó isso.\n\n"), std::string::npos);
}

// Button 0 drops the request whatever the two flags say. For button 1 either flag alone is enough
// to hold the job back, and it starts only with both false.
TEST(Dialogs, RepairAnswer) {
  EXPECT_EQ(repair_answer(0, false, false), RepairAnswer::drop);
  EXPECT_EQ(repair_answer(0, true, true), RepairAnswer::drop);
  EXPECT_EQ(repair_answer(1, true, false), RepairAnswer::close_game_first);
  EXPECT_EQ(repair_answer(1, false, true), RepairAnswer::close_game_first);
  EXPECT_EQ(repair_answer(1, false, false), RepairAnswer::start_job);
}

// The text and the bar treat an overrun differently: 150 of 100 reads "100%" while the fraction
// stays 1.5, so whoever draws the bar receives a value above 1. A total of 0 gives an
// indeterminate bar with no percentage.
TEST(Dialogs, UpdateCard) {
  using B = UpdateCardView::Bar;
  struct Case {
    const char* name;
    std::optional<std::string> offered;
    std::optional<UpdateStatus::State> state;
    std::optional<UpdateCardView> want;
  };
  const Case cases[] = {
      {"the launcher at 45 %", "1.0.19", UpdateStatus::Downloading{"o launcher 1.0.19", 45, 100},
       UpdateCardView{"Baixando… 45%", B::fraction, 0.45f}},
      {"size not announced", "1.0.19", UpdateStatus::Downloading{"o launcher 1.0.19", 45, 0},
       UpdateCardView{"Baixando…", B::indeterminate, 0}},
      {"more done than announced", "1.0.19", UpdateStatus::Downloading{"o launcher 1.0.19", 150, 100},
       UpdateCardView{"Baixando… 100%", B::fraction, 1.5f}},
      {"a pack download shows nothing", "1.0.19", UpdateStatus::Downloading{"os patches", 1, 2}, std::nullopt},
      {"installed", "1.0.19", UpdateStatus::Installed{"1.0.19"},
       UpdateCardView{"Pronta · entra quando você reabrir o launcher", B::none, 0}},
      {"restarting", "1.0.19", UpdateStatus::Restarting{"1.0.19"},
       UpdateCardView{"Baixada e conferida · reiniciando…", B::fraction, 1}},
      {"up to date", "1.0.19", UpdateStatus::UpToDate{}, std::nullopt},
      {"no offered version", std::nullopt, UpdateStatus::Installed{"1.0.19"}, std::nullopt},
      {"no status yet", "1.0.19", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent status stays an empty optional, which is a different input from UpToDate, though
    // both give no card.
    std::optional<UpdateStatus> status;
    if (c.state) status = UpdateStatus{*c.state};
    EXPECT_EQ(update_card_view(c.offered, status), c.want);
  }
}

TEST(Dialogs, AutoplayGating) {
  const AutoplayInputs ready{.autoplay = true, .installs_known = true, .game_file_inspected = true};
  struct Case {
    const char* name;
    AutoplayInputs in;
    bool want;
  };
  // Works on a copy of the ready inputs, so each case differs from them only by its own change and
  // a failure points at that condition.
  auto but = [&](auto change) {
    AutoplayInputs in = ready;
    change(in);
    return in;
  };
  // The unchecked engine blocks autoplay only when the engine client is chosen and the play is not
  // official. Dropping either part of that condition would fail one of the last two cases.
  const Case cases[] = {
      {"ready", ready, true},
      {"not asked", but([](auto& i) { i.autoplay = false; }), false},
      {"installs not known", but([](auto& i) { i.installs_known = false; }), false},
      {"game file not inspected", but([](auto& i) { i.game_file_inspected = false; }), false},
      {"a launch exists", but([](auto& i) { i.launch_present = true; }), false},
      {"a dialog is open", but([](auto& i) { i.dialog = true; }), false},
      {"ENGINE waits while the engine is unchecked",
       but([](auto& i) { i.engine_client = true, i.engine_unchecked = true; }), false},
      {"ENGINE once checked", but([](auto& i) { i.engine_client = true; }), true},
      {"official does not wait for the engine",
       but([](auto& i) { i.engine_client = true, i.official = true, i.engine_unchecked = true; }), true},
      {"NORMAL does not wait for the engine", but([](auto& i) { i.engine_unchecked = true; }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(autoplay_due(c.in), c.want);
  }
}

// The arguments are five bare bools, so their order is easy to mix up: notice wanted, dialog open,
// start-up done, what's new open, report form open. Each refusal flips one value of the first,
// accepted call.
TEST(Dialogs, ReportNoticeWaits) {
  EXPECT_TRUE(report_notice_due(true, false, true, false, false));
  EXPECT_FALSE(report_notice_due(false, false, true, false, false));
  EXPECT_FALSE(report_notice_due(true, true, true, false, false)) << "a dialog";
  EXPECT_FALSE(report_notice_due(true, false, false, false, false)) << "start-up not done";
  EXPECT_FALSE(report_notice_due(true, false, true, true, false)) << "what's new";
  EXPECT_FALSE(report_notice_due(true, false, true, false, true)) << "the report form";
}

// The dialogs' buttons against a real WorkState.
class DialogAnswers : public test::AppActionsTest {
protected:
  // The frame's exchange, as far as the dialogs read it.
  void next_frame() {
    // The lock is held for both copies, so the question and the message come from the same moment.
    auto w = lock_work_state(app.work);
    app.snapshot.classic_launch = w->classic_launch;
    app.snapshot.modal_message = w->modal_message;
  }

  const ClassicLaunchQuestion question{GameInstall{"/nowhere", std::nullopt, false, false}, std::string(64, 'a')};
};

// The inner block releases the work state's lock before next_frame takes it again. Each answer
// also needs a next_frame after it, or the snapshot would still hold the dialog just answered.
TEST_F(DialogAnswers, AQuestionAndAMessageTogetherComeOneAfterTheOther) {
  {
    auto w = lock_work_state(app.work);
    w->classic_launch = question;
    w->modal_message = ModalMessage{"Oi", "texto"};
    w->maintenance_busy = true;  // the job does not start: only the order is looked at
  }
  next_frame();
  ASSERT_EQ(pending_dialog(app), DialogKind::changed_file);
  answer_dialog(app, gui, DialogKind::changed_file, 1, 0);
  next_frame();
  EXPECT_FALSE(lock_work_state(app.work)->classic_launch) << "the question is taken";
  ASSERT_EQ(pending_dialog(app), DialogKind::message);
  answer_dialog(app, gui, DialogKind::message, 1, 0);
  next_frame();
  EXPECT_EQ(pending_dialog(app), DialogKind::none);
  EXPECT_FALSE(app.report_form) << "ENTENDI opens no form";
}

// The request is cleared although no job starts, so the dialog doesn't come back. The file is
// written beforehand so that its survival, with no backup beside it, shows that nothing was moved.
TEST_F(DialogAnswers, AMaintenanceAlreadyRunningDropsTheAnswer) {
  lock_work_state(app.work)->maintenance_busy = true;
  app.window_fix_request = WindowFixRequest{dir / "p", dir / "p", dir / "p.bak", ""};
  dir.write("p/window.sol", "w");
  answer_dialog(app, gui, DialogKind::repair, 1, 0);
  EXPECT_FALSE(app.window_fix_request);
  EXPECT_EQ(toast(), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "p" / "window.sol"));
  EXPECT_FALSE(std::filesystem::exists(dir / "p.bak"));
  // Clearing the flag here would let a second job start beside the one that set it.
  EXPECT_TRUE(lock_work_state(app.work)->maintenance_busy) << "still the other job's";
}

TEST_F(DialogAnswers, RepairWhileAPlayIsUnderWayAsksToCloseTheGame) {
  app.window_fix_request = WindowFixRequest{dir / "p", dir / "p", dir / "p.bak", ""};
  // The running play is put straight into the snapshot, with the work state left without one, so
  // the refusal rests on what the frame last saw.
  app.snapshot.launch = LaunchProgress{{"a"}, LaunchProgress::GameRunning{}, 0, false};
  answer_dialog(app, gui, DialogKind::repair, 1, 0);
  EXPECT_EQ(toast(), "Feche o jogo primeiro.");
  EXPECT_FALSE(app.window_fix_request);
  EXPECT_FALSE(lock_work_state(app.work)->maintenance_busy) << "no job";
}

// Both answers record the notice as given (relatorios_aviso=1); only relatorios_auto follows the
// choice. A toast appears only on switching off.
TEST_F(DialogAnswers, TheReportNoticeWritesBothSettings) {
  struct Case {
    bool off;
    const char *conf, *toast;
  };
  const Case cases[] = {{false, "relatorios_auto=1\nrelatorios_aviso=1\n", ""},
                        {true, "relatorios_auto=0\nrelatorios_aviso=1\n",
                         "Relatórios automáticos desligados. Dá pra ligar de novo em Opções."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    // Settings and toast are reset for each case, since the file is compared whole and a toast
    // left from an earlier case would hide a missing one.
    app.settings = {};
    app.toast.reset();
    app.report_notice = true;
    answer_report_notice(app, c.off, 0);
    EXPECT_FALSE(app.report_notice);
    EXPECT_EQ(app.reports_auto, !c.off);
    EXPECT_EQ(test::read_all(dir / "launcher.conf"), c.conf);
    EXPECT_EQ(toast(), c.toast);
  }
}

}  // namespace
}  // namespace tl

/*
 * Checks how a launch record becomes what the play button shows, how the button's outline and
 * moving stripes are laid out, and how a finished record is cleared away. play_button_view only
 * turns a record into a view, and a record that has ended or failed reads as idle there.
 * take_finished_launch is what removes such a record, from both WorkState and the frame's
 * snapshot, and passes its result on as a toast or a message. The launch helper builds the records
 * for both tests.
 */
#include "app/play/play_button.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/gui.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

// Steps are named by their index, counted from 0, so a status of "passo 2" shows which step the
// view picked.
LaunchProgress launch(std::size_t steps, std::uint64_t step, LaunchProgress::Stage stage, bool official = false) {
  LaunchProgress l;
  for (std::size_t i = 0; i < steps; ++i) l.steps.push_back("passo " + std::to_string(i));
  l.step = step;
  l.stage = std::move(stage);
  l.official = official;
  return l;
}

TEST(PlayButton, ViewFollowsTheLaunchStage) {
  struct Case {
    const char* name;
    std::optional<LaunchProgress> launch;
    PlayButtonView want;
  };
  using LP = LaunchProgress;
  // While working, the bar aims 0.6 of a step past the finished ones: step 2 of 4 gives (2 + 0.6)
  // / 4 = 0.65, and the marks are on up to and including the current step. Step 7 of 3 is held at
  // the last index, 2, giving 2.6 / 3. With no steps the target is 0.6, with no division by zero.
  // Waiting uses 0.94 whatever the step.
  const Case cases[] = {
      {"idle", std::nullopt, {false, false, 0, "JOGAR", {}, ""}},
      {"step 2 of 4", launch(4, 2, LP::Working{}), {true, true, 2.6f / 4, "", {true, true, true, false}, "passo 2"}},
      {"step past the end", launch(3, 7, LP::Working{}), {true, true, 2.6f / 3, "", {true, true, true}, "passo 2"}},
      {"no steps", launch(0, 0, LP::Working{}), {true, true, 0.6f, "", {}, ""}},
      {"waiting", launch(4, 1, LP::WaitingForGame{}),
       {true, true, 0.94f, "", {true, true, false, false}, "Esperando o jogo abrir…"}},
      {"running", launch(4, 1, LP::GameRunning{}),
       {true, false, 0, "JOGANDO", {true, true, true, true}, "Jogando · ao fechar, o original volta"}},
      {"running official", launch(3, 0, LP::GameRunning{}, true),
       {true, false, 0, "JOGANDO", {true, true, true}, "Jogo original aberto"}},
      // A finished record is taken before drawing; by itself it reads as idle.
      {"ended", launch(4, 3, LP::Ended{"Engine fechada."}), {false, false, 0, "JOGAR", {}, ""}},
      {"failed", launch(4, 3, LP::Failed{"x", true}), {false, false, 0, "JOGAR", {}, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayButtonView got = play_button_view(c.launch);
    EXPECT_EQ(got.busy, c.want.busy);
    EXPECT_EQ(got.show_progress, c.want.show_progress);
    EXPECT_FLOAT_EQ(got.target, c.want.target);
    EXPECT_EQ(got.label, c.want.label);
    EXPECT_EQ(got.marks, c.want.marks);
    EXPECT_EQ(got.status, c.want.status);
  }
}

TEST(PlayButton, ShapeLeansRightAndStripesStayInTheFill) {
  namespace pb = play_button;
  // Corner 0 is on the top edge and corner 3 on the bottom edge. Equal shifts in opposite
  // directions give the slant without moving the middle of the left side.
  auto shape = play_button_shape(pb::kLeft, pb::kRight, pb::kTop, pb::kTop + pb::kHeight);
  ASSERT_EQ(shape.size(), 4u);
  EXPECT_NEAR(shape[0].x, pb::kLeft + 30.5f * pb::kTan6, 1e-3);  // the top edge moves right
  EXPECT_NEAR(shape[3].x, pb::kLeft - 30.5f * pb::kTan6, 1e-3);  // the bottom edge left
  // Several times are tried because the stripes move, and those that cross an end of the 100-point
  // fill must be cut at 0 and 100. The margin of 0.001 allows for float rounding.
  for (double time : {0.0, 0.31, 0.59}) {
    auto stripes = progress_stripes(time, 100, pb::kHeight);
    EXPECT_GE(stripes.size(), 4u);
    for (const auto& s : stripes)
      for (ImVec2 q : s) {
        EXPECT_GE(q.x, -1e-3f);
        EXPECT_LE(q.x, 100 + 1e-3f);
      }
  }
  // An empty fill must give no stripes at all.
  EXPECT_TRUE(progress_stripes(0.2, 0, pb::kHeight).empty());
}

// A finished record leaves WorkState and the frame's copy in the same frame.
TEST(PlayButton, FinishedLaunchIsTakenOnce) {
  test::TempDir dir;
  test::EnvGuard env;
  // Set before the App is used, so the log goes to the temporary folder and the failed launch
  // sends no report.
  env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("TAMBERLUNE_NO_REPORTS", "1");
  Gui gui{nullptr, Repaint()};
  struct Case {
    const char* name;
    LaunchProgress::Stage stage;
    std::string toast;
    std::optional<ModalMessage> modal;
  };
  const Case cases[] = {
      {"ended", LaunchProgress::Ended{"Engine fechada."}, "Engine fechada.", std::nullopt},
      {"failed", LaunchProgress::Failed{"A Steam não abriu.", false}, "",
       ModalMessage{"Não deu pra abrir o jogo", "A Steam não abriu."}},
      {"still running", LaunchProgress::GameRunning{}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    app.work = make_work_state();
    LaunchProgress l = launch(3, 2, c.stage);
    // The record is put in both places, as in a running frame. If just one were cleared, the other
    // would still show the finished launch.
    lock_work_state(app.work)->launch = l;
    app.snapshot.launch = l;
    take_finished_launch(app, gui, 5);
    // A running game is the one case here whose record must stay in both places; the two finished
    // stages must be gone after a single call.
    const bool running = std::holds_alternative<LaunchProgress::GameRunning>(c.stage);
    EXPECT_EQ(app.snapshot.launch.has_value(), running);
    EXPECT_EQ(lock_work_state(app.work)->launch.has_value(), running);
    EXPECT_EQ(app.toast ? app.toast->text : "", c.toast);
    EXPECT_EQ(lock_work_state(app.work)->modal_message, c.modal);
    // With the record gone from the snapshot, the same frame already draws the idle button.
    EXPECT_EQ(play_button_view(app.snapshot.launch).label, running ? "JOGANDO" : "JOGAR");
  }
  // Read after the loop, since the failed row is the one that leaves this line: the report is
  // skipped but the skip is logged with the error text.
  EXPECT_NE(test::read_all(dir / "data" / "launcher.log").find("relatório automático ignorado (esperado): A Steam"),
            std::string::npos);
}

}  // namespace
}  // namespace tl

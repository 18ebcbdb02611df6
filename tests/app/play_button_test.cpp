#include "app/play_button.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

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

}  // namespace
}  // namespace tl

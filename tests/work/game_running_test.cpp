/*
 * Checks which process names count as the game: a set variable replaces both defaults, even when
 * empty, while invalid text leaves only the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env_guard.h"
#include "work/game_running.h"

namespace tl {
namespace {

TEST(GameRunning, NamesThatCountAsTheGame) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: unset
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"unset: the game and the engine", nullptr, {"Brawlhalla.exe", "Tamberlune.exe"}},
      {"another name only", "Jogo.exe", {"Jogo.exe"}},
      {"set but empty", "", {""}},
      {"not valid text", "Jo\xff.exe", {"Brawlhalla.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard env;
    // The casts give both branches the same type, void, and drop their results.
    c.value ? (void)env.set("TAMBERLUNE_GAME_EXE", c.value) : (void)env.unset("TAMBERLUNE_GAME_EXE");
    EXPECT_EQ(game_process_names(), c.want);
  }
}

}  // namespace
}  // namespace tl

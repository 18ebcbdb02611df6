/*
 * Exercises the records for installs, launches, builds and inspected files as plain values,
 * without a fixture. Rules with several inputs are written as a local Case table, and SCOPED_TRACE
 * names the row behind a failure. The known-original lookups are checked in two ways: the built-in
 * table for its shape, then a small made-up table whose digests have known answers.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "records/engine_records.h"
#include "records/game_records.h"

namespace tl {
namespace {

TEST(GameRecords, StoreWords) {
  // Braced fields are filled by position, so a change in the order of GameInstall's members
  // changes what these two rows mean.
  EXPECT_EQ(store_word(GameInstall{"C:/Jogos/Brawlhalla", std::nullopt, false, false}), "steam");
  EXPECT_EQ(store_word(GameInstall{"C:/Ubisoft/Brawlhalla", "635", true, false}), "ubisoft");
}

TEST(KnownOriginals, BuiltInTableShape) {
  auto table = known_original_files();
  // Must stop the test on a mismatch: the loop below runs to table.size() but indexes stores,
  // which has three entries.
  ASSERT_EQ(table.size(), 3u);
  const std::array<std::string_view, 3> stores{"steam", "steam", "ubisoft"};
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].store, stores[i]);
    EXPECT_EQ(table[i].build, "11.00.36258");
    // Supplied digests are 64 lower-case hex digits; an unsupplied one is empty.
    EXPECT_TRUE(table[i].sha256.empty() || (table[i].sha256.size() == 64 &&
                                            table[i].sha256.find_first_not_of("0123456789abcdef") == std::string::npos));
  }
  // An empty digest field means "not supplied", so an empty argument must not be taken as equal to
  // such a row.
  EXPECT_FALSE(is_known_original_digest(""));
}

TEST(KnownOriginals, LookupsOverATable) {
  const std::string steam(64, 'a'), ubi(64, 'b');
  const std::array<KnownOriginalFile, 3> table{{
      {"steam", "11.00.36258", steam},
      {"steam", "11.00.36258", ""},  // not supplied
      {"ubisoft", "11.00.36258", ubi},
  }};
  struct Case {
    const char* name;
    std::string sha;
    bool known;
  };
  const std::array<Case, 4> digests{{
      {"steam row", steam, true},
      {"ubisoft row", ubi, true},
      {"unknown", std::string(64, 'c'), false},
      {"empty never matches an unsupplied row", "", false},
  }};
  for (const auto& c : digests) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_known_original_digest(c.sha, table), c.known);
  }
  // Two rows share this store and build and one has no digest; a single supplied digest is enough.
  EXPECT_TRUE(build_known_in_table("steam", "11.00.36258", table));
  EXPECT_TRUE(build_known_in_table("ubisoft", "11.00.36258", table));
  // Store and build have to match together: here the store is listed but not with this build, and
  // next the build is listed but not for "epic".
  EXPECT_FALSE(build_known_in_table("ubisoft", "11.00.99999", table));
  EXPECT_FALSE(build_known_in_table("epic", "11.00.36258", table));
  // Rows without a digest cannot vouch for a build.
  const std::array<KnownOriginalFile, 1> unsupplied{{{"ubisoft", "11.00.36258", ""}}};
  EXPECT_FALSE(build_known_in_table("ubisoft", "11.00.36258", unsupplied));
}

TEST(LaunchProgress, StagesBeforeEndedAreUnderWay) {
  struct Case {
    const char* name;
    LaunchProgress::Stage stage;
    bool under_way;
  };
  const std::array<Case, 5> cases{{
      {"Working", LaunchProgress::Working{}, true},
      {"WaitingForGame", LaunchProgress::WaitingForGame{}, true},
      {"GameRunning", LaunchProgress::GameRunning{}, true},
      {"Ended", LaunchProgress::Ended{"Engine fechada."}, false},
      {"Failed", LaunchProgress::Failed{"O jogo não abriu.", false}, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchProgress p{{"a", "b", "c"}, c.stage, 0, false};
    EXPECT_EQ(launch_in_progress(p), c.under_way);
  }
  // A record nobody has filled in already counts as under way, since its stage starts as Working.
  LaunchProgress fresh;
  EXPECT_TRUE(std::holds_alternative<LaunchProgress::Working>(fresh.stage));
  EXPECT_EQ(fresh.step, 0u);
  // The Failed row above passes false explicitly. With the field left out it is true, so a failure
  // can be reported unless its creator says otherwise.
  EXPECT_TRUE(std::get<LaunchProgress::Failed>(LaunchProgress::Stage(LaunchProgress::Failed{"x"})).reportable);
}

TEST(BuildProgress, OnlyRunningRefusesASecondBuild) {
  struct Case {
    const char* name;
    BuildProgress::State state;
    bool running;
  };
  // Paused carries a value of 40 and still isn't running, so is_running() tells nothing about work
  // already done.
  const std::array<Case, 8> cases{{
      {"NotChecked", BuildProgress::NotChecked{}, false},
      {"Running", BuildProgress::Running{std::nullopt, "full", "", 12.5f}, true},
      {"Ready", BuildProgress::Ready{}, false},
      {"NotBuilt", BuildProgress::NotBuilt{}, false},
      {"Paused", BuildProgress::Paused{40}, false},
      {"NotSupported", BuildProgress::NotSupported{}, false},
      {"Unavailable", BuildProgress::Unavailable{}, false},
      {"Error", BuildProgress::Error{"saída 2"}, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildProgress{c.state}.is_running(), c.running);
  }
  EXPECT_TRUE(std::holds_alternative<BuildProgress::NotChecked>(BuildProgress{}.state));
}

TEST(SwfInspection, DefaultsAreAnUnknownFile) {
  SwfInspection s;
  EXPECT_TRUE(s.build.empty());
  EXPECT_FALSE(s.patched_variant || s.original_from_pack || s.known_original || s.other_mod);
  EngineInstall e;
  EXPECT_FALSE(e.version || e.managed);
}

}  // namespace
}  // namespace tl

/*
 * Checks the short status texts of the play page and the rule that opens the engine road. The
 * functions under test take plain values and return a text, some with a tone, so no window or game
 * takes part. inspection() builds the result of looking at a game file, which the first test feeds
 * to game_file_word beside the state of the engine build.
 */
#include "app/play/play_page.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

SwfInspection inspection(std::optional<std::string> patched, bool from_pack, bool known, bool other) {
  SwfInspection s;
  s.build = "11.00.36258";
  s.patched_variant = std::move(patched);
  s.original_from_pack = from_pack;
  s.known_original = known;
  s.other_mod = other;
  return s;
}

TEST(PlayPage, GameFileWord) {
  struct Case {
    const char* name;
    GameFileState file;
    bool engine_road;
    BuildProgress build;
    std::optional<ToneText> want;
  };
  const auto plain = inspection(std::nullopt, false, false, false);
  // Off the engine road the inspection picks the word, and std::nullopt means no word, both before
  // inspecting and after a failure. On that road the build progress picks it: the same plain file
  // gives "sem patch ainda" without the flag and "engine atualizada" with it once the build is
  // Ready.
  const Case cases[] = {
      {"not inspected", GameFileNotInspected{}, false, {}, std::nullopt},
      {"inspection failed", std::string("sem acesso"), false, {}, std::nullopt},
      {"ours", inspection("snap", false, false, false), false, {}, ToneText{"com patch do Tamberlune", Tone::accent}},
      {"original from a pack", inspection(std::nullopt, true, true, false), false, {}, ToneText{"original", Tone::good}},
      {"known original", inspection(std::nullopt, false, true, false), false, {}, ToneText{"original", Tone::good}},
      {"someone else's mod", inspection(std::nullopt, false, false, true), false, {},
       ToneText{"com outro mod", Tone::warning}},
      {"unknown", plain, false, {}, ToneText{"sem patch ainda", Tone::muted}},
      {"engine ready", plain, true, {BuildProgress::Ready{}}, ToneText{"engine atualizada", Tone::good}},
      {"engine building", plain, true, {BuildProgress::Running{}}, ToneText{"atualizando engine", Tone::warning}},
      {"engine unsupported", plain, true, {BuildProgress::NotSupported{}},
       ToneText{"engine sem suporte", Tone::warning}},
      {"engine failed", plain, true, {BuildProgress::Error{"x"}}, ToneText{"falha na engine", Tone::warning}},
      {"engine unchecked", plain, true, {}, ToneText{"conferindo engine", Tone::muted}},
      {"engine paused", plain, true, {BuildProgress::Paused{3}}, ToneText{"conferindo engine", Tone::muted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(game_file_word(c.file, c.engine_road, c.build), c.want);
  }
}

TEST(PlayPage, StoreWordsAndLines) {
  // The first flag says the search is over, the second that the store was found, so (false, true)
  // still reads as searching.
  EXPECT_EQ(store_chip_word(false, true), (ToneText{"procurando", Tone::muted}));
  EXPECT_EQ(store_chip_word(true, true), (ToneText{"encontrado", Tone::good}));
  EXPECT_EQ(store_chip_word(true, false), (ToneText{"não achado", Tone::muted}));

  EXPECT_EQ(store_help_line(true, true), "Abre pela Steam, como sempre.");
  EXPECT_EQ(store_help_line(true, false), "Abre pelo Ubisoft Connect, como sempre.");
  EXPECT_EQ(store_help_line(false, true), "Login pela Steam: deixa a Steam aberta.");
  EXPECT_EQ(store_help_line(false, false), "Tamberlune pelo Ubisoft Connect ainda não funciona.");

  // A known install shows its path even with the flag false. Without one, the flag parts a running
  // search from a failed one.
  EXPECT_EQ(game_folder_line(std::nullopt, false), "Procurando…");
  EXPECT_EQ(game_folder_line(std::nullopt, true), "Não achei. Escolha a pasta em Opções > Pasta do jogo.");
  EXPECT_EQ(game_folder_line(GameInstall{"/jogos/bh", std::nullopt, false, true}, false), "/jogos/bh");
}

TEST(PlayPage, TheEngineRoadIsReadyOnlyOutsideOfficialWithAnEngine) {
  // Each refusal changes one argument of the accepted call, which shows that each condition is
  // needed by itself.
  EXPECT_TRUE(engine_road_ready(true, false, true));
  EXPECT_FALSE(engine_road_ready(true, true, true));
  EXPECT_FALSE(engine_road_ready(true, false, false));
  EXPECT_FALSE(engine_road_ready(false, false, true));
}

}  // namespace
}  // namespace tl

/*
 * Pins the clips page's texts and geometry with tables of exact results: the hint lines for a
 * sound and microphone choice, the page height for a given lowest edge, and the cards to lay out
 * at a scroll position. The last two share one geometry, a page area that starts at 87 and ends
 * 613 lower, at 700.
 */
#include "app/clips/clips_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tl {
namespace {

TEST(ClipsPage, SettingsHintLinesFollowTheSoundAndMicrophone) {
  struct Case {
    const char* audio;
    bool mic;
    std::vector<std::string> lines;  // "!" first: highlighted
  };
  const Case cases[] = {
      {"off", false, {"DESLIGADO: os clipes saem sem som."}},
      {"game", false, {"SÓ O JOGO: o som da partida, refeito a partir do replay. Nada do PC é gravado."}},
      {"pc", false,
       {"!PC TODO: grava tudo que toca no PC durante a partida, inclusive música e chamadas do Discord.",
        "O launcher grava só enquanto a partida roda e apaga o que não virou clipe."}},
      {"off", true,
       {"Sem o som do jogo: só o microfone entra no clipe.",
        "!MICROFONE: grava o teu microfone durante a partida, por cima do som do clipe.",
        "O launcher grava só enquanto a partida roda e apaga o que não virou clipe."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.audio) + (c.mic ? " + mic" : ""));
    ClipSettings s;
    s.audio = c.audio;
    s.mic = c.mic;
    std::vector<std::string> got;
    // The highlight flag is folded into the text as a leading "!", so one comparison covers
    // wording, order and highlighting.
    for (const HintLine& h : clip_settings_hint(s)) got.push_back((h.highlighted ? "!" : "") + std::string(h.text));
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ClipsPage, ContentHeightFollowsThePageContract) {
  // The largest scroll (height − 613) leaves the lowest element 40 above the window's bottom.
  EXPECT_EQ(clips_content_height(700), 653);
  // Three cards, each with its gap: 171 + 216 + 14 + 420 = 821. The largest scroll is then 161,
  // which brings 821 up to 660.
  const float bottom = 171 + 216 + 14 + 3 * (130 + 10);
  EXPECT_EQ(clips_content_height(bottom) - 613, bottom - 660);
}

TEST(ClipsPage, OnlyTheCardsInViewAreLaidOut) {
  // Cards from page y 401, 140 apart (130 high, 10 of gap); the editor's card is 244 high.
  struct Case {
    const char* name;
    std::size_t count;
    // The edited card is 114 higher and pushes the later ones down by that much: with 98 edited,
    // 99 starts at 14375 instead of 14261.
    std::optional<std::size_t> editing;
    float shown_top;  // the page area shows 613 from here
    CardRange want;
  };
  const Case cases[] = {
      {"no cards", 0, std::nullopt, 87, {0, 0}},
      {"unscrolled: the third card's top edge at 681", 1000, std::nullopt, 87, {0, 3}},
      {"the view starts inside card 100 (14401..14531)", 1000, std::nullopt, 14451, {100, 105}},
      {"the view starts in the gap after card 99", 1000, std::nullopt, 14396, {100, 105}},
      {"the editor on 98 moves 99 down into view", 1000, 98, 14451, {99, 104}},
      {"the editor's own card (14261..14505) reaches into view", 1000, 99, 14480, {99, 105}},
      {"scrolled to the end of 203: card 198 shows its last 3 px", 203, std::nullopt, 28248, {198, 203}},
      {"past the end", 3, std::nullopt, 5000, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The range is half open. Unscrolled, 87 to 700 shows: card 2 starts at 681 and counts, card 3
    // would start at 821 and does not, hence {0, 3}.
    const CardRange got = cards_in_view(c.count, c.editing, 401, c.shown_top, c.shown_top + 613);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.end, c.want.end);
  }
}

}  // namespace
}  // namespace tl

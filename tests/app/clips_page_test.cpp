#include "app/clips/clips_page.h"

#include <gtest/gtest.h>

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
    for (const HintLine& h : clip_settings_hint(s)) got.push_back((h.highlighted ? "!" : "") + std::string(h.text));
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ClipsPage, ContentHeightFollowsThePageContract) {
  // The largest scroll (height − 613) leaves the lowest element 40 above the window's bottom.
  EXPECT_EQ(clips_content_height(700), 653);
  const float bottom = 171 + 216 + 14 + 3 * (130 + 10);
  EXPECT_EQ(clips_content_height(bottom) - 613, bottom - 660);
}

}  // namespace
}  // namespace tl

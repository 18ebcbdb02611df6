/*
 * Checks the decisions behind the play page's options without an App, a window or a settings file.
 * The functions take the current state as arguments and return what should follow: hint texts, a
 * setting change with its toast, or a request for a build or a reset. That lets each table compare
 * whole results, with an empty result standing for "do nothing". Carrying out the result is left
 * to the caller.
 */
#include "app/play/play_options.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Wraps a single state so the tables can name it directly. A plain {} in a table is a
// BuildProgress left at its initial state.
BuildProgress with(BuildProgress::State s) { return BuildProgress{std::move(s)}; }

TEST(PlayOptions, HintsByModeClientAndEngine) {
  struct Case {
    const char* name;
    bool official, engine_client, engine_known;
    BuildProgress build;
    std::string client, perf;
  };
  const std::string kNormalPerf = "Abre mais rápido e trava menos na partida.";
  // The rows show the order of the checks. Official comes first, even with ENGINE picked and
  // ready. Then a known engine gets the ENGINE text, and a running or paused build says that
  // NORMAL is used meanwhile. With ENGINE picked but not built, the client hint is the general one
  // about patches, not the text for a NORMAL pick.
  const Case cases[] = {
      {"official wins over ENGINE", true, true, true, {}, "No oficial é sempre o jogo original.",
       "Desligado no oficial: mod lá dá ban."},
      {"engine ready", false, true, true, {},
       "Engine nova: abre ~3x mais rápido e trava menos. Precisa da Steam aberta.",
       "Na engine nova já vem do jeito dela."},
      {"engine building", false, true, false, with(BuildProgress::Running{}),
       "Jogando no Normal enquanto a engine fica pronta. O menu SERVIDOR vem com a engine.", kNormalPerf},
      {"engine paused", false, true, false, with(BuildProgress::Paused{40}),
       "Jogando no Normal enquanto a engine fica pronta. O menu SERVIDOR vem com a engine.", kNormalPerf},
      {"engine not built", false, true, false, with(BuildProgress::NotBuilt{}),
       "O jogo de sempre, com os nossos patches.", kNormalPerf},
      {"normal", false, false, true, {},
       "Cliente NORMAL: os flags -h/-p foram descontinuados no jogo oficial. Para jogar no Tamberlune, use ENGINE.",
       kNormalPerf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayHints h = play_hints(c.official, c.engine_client, c.engine_known, c.build);
    EXPECT_EQ(h.client, c.client);
    EXPECT_EQ(h.perf, c.perf);
    // The snap hint depends on official alone; neither the client nor the build changes it.
    EXPECT_EQ(h.snap, c.official ? "Desligado no oficial: mod lá dá ban." : "Dash instantâneo, sem a parada no começo.");
  }
}

TEST(PlayOptions, ClientChooser) {
  struct Case {
    const char* name;
    bool engine_picked, engine_client;
    BuildProgress build;
    ClientPick want;
  };
  // The result holds, in order, a message, a toast, the client to save and whether a build is
  // wanted. The third field may be empty, which differs from false: empty leaves the client as it
  // is, while false saves NORMAL. Picking the client already in use gives an empty result, so
  // ENGINE picked again starts no build even when it isn't built.
  const Case cases[] = {
      {"ENGINE while ready: saved, no build", true, false, with(BuildProgress::Ready{}), {{}, {}, true, false}},
      {"ENGINE while building: no second build", true, false, with(BuildProgress::Running{}), {{}, {}, true, false}},
      {"ENGINE not built: a wanted build", true, false, with(BuildProgress::NotBuilt{}), {{}, {}, true, true}},
      {"ENGINE unchecked: a wanted build", true, false, {}, {{}, {}, true, true}},
      {"ENGINE not supported: the message, stays NORMAL", true, false, with(BuildProgress::NotSupported{}),
       {engine_not_supported_message(), {}, {}, false}},
      {"ENGINE unavailable: a toast, stays NORMAL", true, false, with(BuildProgress::Unavailable{}),
       {{}, "Engine nova: chega numa próxima atualização.", {}, false}},
      {"ENGINE again: nothing", true, true, with(BuildProgress::NotBuilt{}), {}},
      {"NORMAL from ENGINE", false, true, {}, {{}, {}, false, false}},
      {"NORMAL again: nothing", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client_pick(c.engine_picked, c.engine_client, c.build), c.want);
  }
}

TEST(PlayOptions, ResolutionStepperWrapsBothWays) {
  struct Case {
    const char* name;
    Settings settings;
    int step;
    std::string value;
    std::string toast_start;
  };
  // The steps form a ring: native, the presets from 1440x1080 to 1024x768, custom, then native
  // again. Settings without engine_res count as native, so -1 gives custom and +1 gives the first
  // preset. A custom size that was never typed reads as 1440×1080 stretched.
  const Case cases[] = {
      {"native back to custom", {}, -1, "custom", "Resolução personalizada: 1440×1080 esticada. Digita"},
      {"native forward to the first preset", {}, 1, "1440x1080", "Resolução 1440×1080 esticada: o jogo em 4:3"},
      {"last preset forward to custom", Settings{{{"engine_res", "1024x768"}}}, 1, "custom",
       "Resolução personalizada:"},
      {"custom forward to native", Settings{{{"engine_res", "custom"}}}, 1, "native", "Resolução nativa: o jogo"},
      {"custom with its own size", Settings{{{"engine_res", "native"}, {"engine_res_custom", "800x600"},
                                            {"engine_res_stretch", "0"}}},
       -1, "custom", "Resolução personalizada: 800×600 com proporção."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingChange got = resolution_step(c.settings, c.step);
    EXPECT_EQ(got.key, "engine_res");
    EXPECT_EQ(got.value, c.value);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test; the
    // ending is checked on the next line.
    EXPECT_EQ(got.toast.rfind(c.toast_start, 0), 0u) << got.toast;
    EXPECT_TRUE(got.toast.ends_with(" Vale na próxima vez que a engine abrir.")) << got.toast;
  }
}

TEST(PlayOptions, RendererAndFitSwitches) {
  EXPECT_EQ(renderer_switch(true).value, "vulkan");
  EXPECT_EQ(renderer_switch(false),
            (SettingChange{"engine_renderer", "dx11", "Renderizador: DirectX 11. Vale na próxima vez que a engine abrir."}));
  // The switch means "keep the proportion" while the saved value means "stretch", so the two are
  // opposites: on gives "0" and off gives "1".
  EXPECT_EQ(fit_switch(true).value, "0");
  EXPECT_EQ(fit_switch(false).value, "1");
  EXPECT_EQ(fit_switch(true).toast.rfind("Manter proporção:", 0), 0u);
}

TEST(PlayOptions, TypedSizeFields) {
  EXPECT_EQ(keep_digits("19a20"), "1920");
  // The × takes more than one byte in UTF-8, and none of them may be left in the result.
  EXPECT_EQ(keep_digits("1 9×2"), "192");
  struct Case {
    const char* text;
    bool width, ok;
  };
  // The limits themselves are allowed: 7680 passes and 7681 fails for a width, 4320 passes and
  // 4321 fails for a height. The flag picks the range, so 240 is fine as a height although a width
  // of 319 is already too small. Empty text is refused.
  const Case cases[] = {{"1920", true, true}, {"7680", true, true},  {"7681", true, false}, {"319", true, false},
                        {"", true, false},    {"240", false, true},  {"4321", false, false}, {"4320", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(res_field_ok(c.text, c.width), c.ok);
  }
}

TEST(PlayOptions, LeavingATypedSize) {
  // The last value is the stretch setting. It is false here, which is why the toast for the new
  // size says "com proporção".
  const EngineResolution stored{1440, 1080, false};
  struct Case {
    const char* name;
    const char *width, *height;
    CustomCommit want;
  };
  // The result holds the text to save, the toast and whether the fields go back to the stored
  // size. A size equal to the stored one gives an empty result, so leaving a field untouched
  // neither saves nor shows a toast. One bad field refuses the pair, even with a valid height of
  // 1080.
  const Case cases[] = {
      {"a new size is written", "1920", "1080",
       {"1920x1080", "Resolução: 1920×1080 com proporção. Vale na próxima vez que a engine abrir.", false}},
      {"unchanged does nothing", "1440", "1080", {}},
      {"too wide resets both", "7681", "1080", {{}, "Resolução: use de 320×240 até 7680×4320.", true}},
      {"empty resets both", "", "1080", {{}, "Resolução: use de 320×240 até 7680×4320.", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commit_custom_resolution(c.width, c.height, stored), c.want);
  }
}

}  // namespace
}  // namespace tl

/*
 * Checks the decisions between the press of play and the launch. PlayInputs carries the install,
 * the flags, the inspected game file and the engine state into check_play, which answers with a
 * refusal or with the road to take. build_launch_request turns the same inputs and the settings
 * into a request, and launch_step_labels reads the progress steps from that request. The variant
 * and the game server are checked through functions of their own.
 */
#include "app/play/start_play.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

GameInstall steam_install() { return GameInstall{"/games/bh", std::nullopt, false, false}; }
EngineInstall engine_install() { return EngineInstall{"/data/engine/bin", "/data/engine", std::nullopt, true}; }

// other_mod is set even when a patched variant is passed, so a test can show which of the two
// marks wins.
SwfInspection foreign_mod(std::optional<std::string> patched) {
  SwfInspection s;
  s.other_mod = true;
  s.patched_variant = std::move(patched);
  return s;
}

// Starts from an install that is present and nothing else known: no inspected file and no engine.
// Each test adds just what its case is about.
PlayInputs inputs(PlayFlags flags) {
  PlayInputs in;
  in.install = steam_install();
  in.flags = flags;
  return in;
}

const PlayFlags kOfficial{.official = true};
const PlayFlags kEngine{.engine_client = true};

TEST(StartPlay, GuardsRefuseOrPickTheRoad) {
  struct Case {
    const char* name;
    PlayInputs in;
    std::variant<PlayRefusal, PlayGo> want;
  };
  auto no_game = inputs(kOfficial);
  no_game.install.reset();
  auto mod_official = inputs(kOfficial);
  mod_official.game_file = foreign_mod(std::nullopt);
  auto mod_ours = inputs(kOfficial);
  mod_ours.game_file = foreign_mod("snap");  // our own patched file is not someone else's mod
  auto mod_unofficial = inputs({});
  mod_unofficial.game_file = foreign_mod(std::nullopt);
  auto engine_ready = inputs(kEngine);
  engine_ready.engine = engine_install();
  auto engine_but_official = inputs({.official = true, .engine_client = true});
  engine_but_official.engine = engine_install();
  // Leaves in.engine empty on purpose, because a known engine would decide the road before the
  // build state counts.
  auto with_build = [](BuildProgress::State state) {
    auto in = inputs(kEngine);
    in.build.state = std::move(state);
    return in;
  };
  const std::string kNormalWhile = "Jogando no Normal enquanto a engine fica pronta.";
  const std::string kPreparing = "Preparando a engine no teu PC. Acompanhe na faixa de cima.";

  // The official flag turns a foreign mod into a refusal and also keeps play off the engine road,
  // even with an engine installed. Without an engine the build state decides. A running or paused
  // build lets the normal game start with a toast, while the states that still need work refuse
  // and set build_engine, the last field. Ready belongs to those too as long as no engine install
  // is known. Unavailable refuses with a toast and asks for no build.
  const Case cases[] = {
      {"no install", no_game, PlayRefusal{ModalMessage{"Não achei o Brawlhalla", ""}, {}, false}},
      {"foreign mod, official", mod_official, PlayRefusal{ModalMessage{"O jogo está com outro mod", ""}, {}, false}},
      {"own patched file, official", mod_ours, PlayGo{false, {}}},
      {"foreign mod, not official", mod_unofficial, PlayGo{false, {}}},
      {"engine known", engine_ready, PlayGo{true, {}}},
      {"engine known but official", engine_but_official, PlayGo{false, {}}},
      {"build running", with_build(BuildProgress::Running{}), PlayGo{false, kNormalWhile}},
      {"build paused", with_build(BuildProgress::Paused{40}), PlayGo{false, kNormalWhile}},
      {"not supported", with_build(BuildProgress::NotSupported{}), PlayRefusal{ModalMessage{"Engine nova", ""}, {}, false}},
      {"unavailable", with_build(BuildProgress::Unavailable{}),
       PlayRefusal{{}, "Engine nova: chega numa próxima atualização.", false}},
      {"not checked", with_build(BuildProgress::NotChecked{}), PlayRefusal{{}, kPreparing, true}},
      {"not built", with_build(BuildProgress::NotBuilt{}), PlayRefusal{{}, kPreparing, true}},
      {"ready, no engine copied yet", with_build(BuildProgress::Ready{}), PlayRefusal{{}, kPreparing, true}},
      {"error", with_build(BuildProgress::Error{"x"}), PlayRefusal{{}, kPreparing, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = check_play(c.in);
    // Asserted before the alternatives are read, since std::get throws when the variant holds the
    // other one.
    ASSERT_EQ(got.index(), c.want.index());
    if (auto* want = std::get_if<PlayRefusal>(&c.want)) {
      const auto& g = std::get<PlayRefusal>(got);
      ASSERT_EQ(g.modal.has_value(), want->modal.has_value());
      // The table leaves the modal texts empty, so only titles are compared here; the wording of
      // the mod message has its own test below.
      if (want->modal) {
        EXPECT_EQ(g.modal->title, want->modal->title);
      }
      EXPECT_EQ(g.toast, want->toast);
      EXPECT_EQ(g.build_engine, want->build_engine);
    } else {
      EXPECT_EQ(std::get<PlayGo>(got), std::get<PlayGo>(c.want));
    }
  }
}

TEST(StartPlay, ForeignModMessageNamesTheFileAndTheWayBack) {
  auto in = inputs(kOfficial);
  in.game_file = foreign_mod(std::nullopt);
  // Kept by value, because the result of check_play is a temporary that ends with this statement.
  auto modal = *std::get<PlayRefusal>(check_play(in)).modal;
  // The asterisks and the blank line are part of the text itself, so a change to the markup around
  // the file name or to the paragraphs fails here too.
  EXPECT_NE(modal.text.find("(**BrawlhallaAir.swf**)"), std::string::npos);
  EXPECT_NE(modal.text.find("pode dar ban.\n\nDesfaça"), std::string::npos);
}

TEST(StartPlay, VariantFromTheFlags) {
  struct Case {
    PlayFlags flags;
    std::optional<std::string> want;
  };
  // snap_easy does not count as snap: together with perf it still gives "perf", not "perf-snap".
  // The official flag drops the variant whatever else is set, as no patch belongs there.
  const Case cases[] = {
      {{.snap = true, .perf = true}, "perf-snap"},
      {{.perf = true}, "perf"},
      {{.snap = true}, "snap"},
      {{}, std::nullopt},
      {{.snap_easy = true, .perf = true}, "perf"},
      {{.official = true, .snap = true, .perf = true}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(play_variant(c.flags), c.want);
}

TEST(StartPlay, GameServerRule) {
  struct Case {
    const char* name;
    Settings settings;
    std::optional<GameServer> manifest;
    GameServer want;
  };
  const GameServer from_manifest{"game.example", 24000};
  // A host setting that is not empty decides alone: it replaces the manifest's host and port
  // together. Its port comes from server_port, or is 23001 when that is absent or not a number, so
  // "mine.example" never gets the manifest's 24000. Without a host the manifest is used as it is,
  // and with neither the default host is.
  const Case cases[] = {
      {"manifest only", {}, from_manifest, from_manifest},
      {"empty host setting is absent", Settings{{{"server_host", ""}}}, from_manifest, from_manifest},
      {"host set, port absent", Settings{{{"server_host", "mine.example"}}}, from_manifest, {"mine.example", 23001}},
      {"host and port set", Settings{{{"server_host", "mine.example"}, {"server_port", "25000"}}}, from_manifest,
       {"mine.example", 25000}},
      {"port not a number", Settings{{{"server_host", "mine.example"}, {"server_port", "x1"}}}, std::nullopt,
       {"mine.example", 23001}},
      {"port alone does not beat the manifest", Settings{{{"server_port", "25000"}}}, from_manifest, from_manifest},
      {"no manifest, no setting", {}, std::nullopt, {kDefaultServerHost, 23001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_game_server(c.settings, c.manifest), c.want);
  }
}

TEST(StartPlay, RequestFromTheSettingsAndFlags) {
  struct Case {
    const char* name;
    PlayFlags flags;
    Settings settings;
    bool dx11, snap_easy;
  };
  // DirectX 11 is the default, and just the exact word "vulkan" turns it off. snap_easy refines
  // snap, so it is dropped from the request when snap is off.
  const Case cases[] = {
      {"no renderer setting", {}, {}, true, false},
      {"exact vulkan", {}, Settings{{{"engine_renderer", "vulkan"}}}, false, false},
      {"capital Vulkan is DirectX 11", {}, Settings{{{"engine_renderer", "Vulkan"}}}, true, false},
      {"snap_easy without snap", {.snap_easy = true}, {}, true, false},
      {"snap_easy with snap", {.snap = true, .snap_easy = true}, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = build_launch_request(inputs(c.flags), false, c.settings, std::nullopt);
    EXPECT_EQ(r.dx11, c.dx11);
    EXPECT_EQ(r.snap_easy, c.snap_easy);
    EXPECT_EQ(r.install, steam_install());
    EXPECT_FALSE(r.engine);
  }
  auto console = build_launch_request(inputs({.engine_client = true, .console = true}), true,
                                      {}, std::nullopt);
  EXPECT_TRUE(console.console);
}

TEST(StartPlay, StepLabelsByRoad) {
  struct Case {
    const char* name;
    PlayFlags flags;
    bool engine, ubisoft;
    std::vector<std::string> want;
  };
  // The engine and official roads have three steps each, and on the official one the store changes
  // just the last label. The others have four, where the variant picks the third: none, "snap",
  // "perf" and "perf-snap" each have their own text.
  const Case cases[] = {
      {"engine", kEngine, true, false,
       {"Conferindo o jogo e a Steam", "Preparando a engine", "Abrindo a engine"}},
      {"official steam", kOfficial, false, false,
       {"Conferindo os arquivos do jogo", "Devolvendo os arquivos originais", "Abrindo pela Steam"}},
      {"official ubisoft", kOfficial, false, true,
       {"Conferindo os arquivos do jogo", "Devolvendo os arquivos originais", "Abrindo pelo Ubisoft Connect"}},
      {"original file", {}, false, false,
       {"Procurando atualização", "Conferindo os arquivos do jogo", "Jogo original, sem patches", "Abrindo o jogo"}},
      {"snap", {.snap = true}, false, false,
       {"Procurando atualização", "Conferindo os arquivos do jogo", "Aplicando o snap dash", "Abrindo o jogo"}},
      {"perf", {.perf = true}, false, false,
       {"Procurando atualização", "Conferindo os arquivos do jogo", "Aplicando patches sem snap dash",
        "Abrindo o jogo"}},
      {"perf-snap", {.snap = true, .perf = true}, false, false,
       {"Procurando atualização", "Conferindo os arquivos do jogo", "Aplicando patches com snap dash",
        "Abrindo o jogo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayInputs in = inputs(c.flags);
    in.install->is_ubisoft = c.ubisoft;
    // The engine install goes in together with the flag passed below, so the request has an engine
    // to carry on that road.
    if (c.engine) in.engine = engine_install();
    EXPECT_EQ(launch_step_labels(build_launch_request(in, c.engine, {}, std::nullopt)), c.want);
  }
}

}  // namespace
}  // namespace tl

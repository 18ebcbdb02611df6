/*
 * Checks the decisions around starting a game engine: whether to start and with which renderer,
 * what to do as the boot log grows, and what to tell the player once the process has ended. Log
 * text, elapsed times and flags are handed in as plain values, so the tests start no process and
 * never wait. Most are tables whose rows run under SCOPED_TRACE, which names the failing row. The
 * log readers tested first find the lines that the later steps quote. Most player messages are
 * compared whole, so rewording one means changing it here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "launch/boot_watch.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using Kind = BootStep::Kind;

// Shared tail of the messages that ask for logs. It is compared as part of the whole message, so
// it must equal the launcher's wording to the last character.
const std::string kHint =
    "Aperte REPORTAR PROBLEMA pra mandar os logs, ou mande mensagem pro suporte do Tamberlune no Discord.";

// A marker counts anywhere in the text, even in a last line that has no line end. The menu is also
// met by a lower-case "session" inside another word: "boot: multisession" gives true,
// "SessionManager init" false. It does not imply a first frame: "net: session ok" sets just the
// menu flag.
TEST(BootLog, MarkersAreCaseSensitiveSubstrings) {
  struct Case {
    const char* name;
    std::string text;
    bool first_frame, menu, renderer_failed;
  };
  const Case cases[] = {
      {"empty", "", false, false, false},
      {"first frame", "boot: init\nboot: first frame (1920x1080)\n", true, false, false},
      {"menu", "boot: first frame\nboot: main menu reached\n", true, true, false},
      {"session anywhere", "net: session ok\n", false, true, false},
      {"session inside a word", "boot: multisession\n", false, true, false},
      {"Session in capitals", "SessionManager init\n", false, false, false},
      {"markers in capitals", "BOOT: FIRST FRAME\nBOOT: MAIN MENU REACHED\nBOOT: RENDERER FAILED\n", false, false,
       false},
      {"renderer failed", "boot: renderer failed: vkCreateDevice\n", false, false, true},
      {"no line end", "boot: first frame", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_frame_in(c.text), c.first_frame);
    EXPECT_EQ(reached_menu_in(c.text), c.menu);
    EXPECT_EQ(renderer_failed_in(c.text), c.renderer_failed);
  }
}

// One bad byte discards the whole text, even the good first-frame line before it; 0xFF cannot
// occur in UTF-8. The dash in the second input is a valid multi-byte character and passes
// unchanged.
TEST(BootLog, TextThatIsNotUtf8CountsAsNothing) {
  EXPECT_EQ(boot_log_text("boot: first frame\n\xff\xfe"), "");
  EXPECT_EQ(boot_log_text("boot: first frame — ok\n"), "boot: first frame — ok\n");
}

// The excerpt starts at the marker, so "fatal " before it is cut, and it loses carriage returns
// and the last line end. It holds at most 24 lines. The flag beside the text tells whether those
// lines point to Steam.
TEST(BootLog, CrashExcerpt) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "at line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::optional<CrashExcerpt> want;
  };
  // The marker is case-sensitive but the search for Steam is not: "Steam_API64.dll" and "VIRIZUZI"
  // both set the flag. The word alone is not enough, so "steamworks", with neither a dot nor
  // "_api" behind "steam", leaves it false.
  const Case cases[] = {
      {"no report", "boot: first frame\nerror: something\n", std::nullopt},
      {"lower-case marker is none", "Uncaught in gameapp.main\n", std::nullopt},
      {"from the marker on, CR dropped", "boot: x\nfatal uncaught in GameApp.main: Null access\r\n  at A.b\r\n",
       CrashExcerpt{"uncaught in GameApp.main: Null access\n  at A.b", false}},
      {"24 lines at most", "uncaught in GameApp.main\n" + thirty,
       CrashExcerpt{[&] {
                      std::string s = "uncaught in GameApp.main";
                      for (int i = 0; i < 23; ++i) s += "\nat line " + std::to_string(i);
                      return s;
                    }(),
                    false}},
      {"the extension by name", "uncaught in GameApp.main\n  at VIRIZUZI.init\n",
       CrashExcerpt{"uncaught in GameApp.main\n  at VIRIZUZI.init", true}},
      {"Steam's library", "uncaught in GameApp.main: Steam_API64.dll\n",
       CrashExcerpt{"uncaught in GameApp.main: Steam_API64.dll", true}},
      {"a steam. call", "uncaught in GameApp.main\n  at Steam.requestTicket\n",
       CrashExcerpt{"uncaught in GameApp.main\n  at Steam.requestTicket", true}},
      {"steam without a dot is not", "uncaught in GameApp.main: steamworks\n",
       CrashExcerpt{"uncaught in GameApp.main: steamworks", false}},
      {"Steam past line 24 does not count", "uncaught in GameApp.main\n" + thirty + "steam_api\n",
       CrashExcerpt{[&] {
                      std::string s = "uncaught in GameApp.main";
                      for (int i = 0; i < 23; ++i) s += "\nat line " + std::to_string(i);
                      return s;
                    }(),
                    false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crash_excerpt_in(c.text), c.want);
  }
}

// Returns the first failing line of the extension without surrounding blanks or CR. The line about
// the install's own DLL is skipped and does not end the search: in the fourth row "a" is still
// found behind it, and "b" is not reported.
TEST(BootLog, SteamExtensionLine) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"none", "boot: first frame\n", std::nullopt},
      {"trimmed", "boot: x\n\t extension VirizUzi: LoadLibrary failed (126) \r\nboot: y\n",
       "extension VirizUzi: LoadLibrary failed (126)"},
      {"the install's own DLL is fine", "extension VirizUzi: using the install's own DLL\n", std::nullopt},
      {"the first failing line", "extension VirizUzi: using the install's own DLL\nextension VirizUzi: a\n"
                                 "extension VirizUzi: b\n",
       "extension VirizUzi: a"},
      {"without the colon", "extension VirizUzi loaded\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(steam_extension_failure_in(c.text), c.want);
  }
}

// The two flags are independent: the extension row is not reportable but opens the logs, as its
// message says the folder was opened, while the Steam-related report sets neither.
BootStep kill_step(std::string log, std::string text, bool reportable, bool open_logs) {
  BootStep s;
  s.kind = Kind::Kill;
  s.log_line = std::move(log);
  s.failure = {std::move(text), reportable};
  s.open_logs = open_logs;
  return s;
}
// `failure` and `open_logs` keep their defaults, and OneRound compares them too, so a stray
// message fails the row. TimeLimit carries no text either; time_limit_failure makes one
// separately.
BootStep step(Kind kind, std::string log = {}) {
  BootStep s;
  s.kind = kind;
  s.log_line = std::move(log);
  return s;
}

// The rows fix which finding wins when several hold. Once in the game nothing else counts, not
// even a failing extension line and a report at 1000 s. A failing extension line beats a crash
// report and a dry run. The menu beats a crash report. A report that is not about Steam beats the
// time limits, so the engine is left alone even at 600 s.
TEST(BootWatch, OneRound) {
  const std::string steam_ext = "extension VirizUzi: not loaded\n";
  const std::string report = "uncaught in GameApp.main: Null access\n  at Game.init\n";
  // On its own this report closes the engine. With "steam session lost" behind it, the word
  // "session" counts as the menu and the wanted step becomes GameReached.
  const std::string steam_report = "uncaught in GameApp.main: steam_api64.dll not answering\n";
  const BootStep steam_ext_kill = kill_step(
      "engine: VirizUzi não carregou: extension VirizUzi: not loaded",
      "A engine não conseguiu usar a Steam deste PC e foi fechada antes de entrar (sem a Steam o servidor não "
      "reconhece a tua conta). Deixe a Steam aberta e logada e tente de novo; se continuar, mande o boot.txt (abri a "
      "pasta) no Discord. Enquanto isso, jogue no Normal.",
      false, true);
  struct Case {
    const char* name;
    // Two flags in order: in the game, and boot error already logged. The rows are const, so
    // boot_watch_step cannot set them; its caller has to carry them between rounds, or the same
    // report gives LogBootError again instead of Wait.
    BootWatch watch;
    std::string text;
    std::chrono::nanoseconds elapsed;
    bool dry_run;
    BootStep want;
  };
  // The limits are strict: without a first frame, 90 s gives Wait and 90.5 s TimeLimit. A first
  // frame moves the limit to 300 s, so 90.5 s gives Wait again. A dry run with an empty log ends
  // past 1 s, as GameReached.
  const Case cases[] = {
      {"in game: nothing more", {true, false}, steam_ext + report, 1000s, false, step(Kind::Wait)},
      {"booting", {}, "boot: init\n", 10s, false, step(Kind::Wait)},
      {"Steam extension", {}, "boot: init\n" + steam_ext, 1s, false, steam_ext_kill},
      {"Steam extension before an error report", {}, report + steam_ext, 1s, false, steam_ext_kill},
      {"Steam extension even in a dry run", {}, steam_ext, 0s, true, steam_ext_kill},
      {"report after the menu", {}, "boot: main menu reached\n" + report, 5s, false, step(Kind::GameReached)},
      {"report with session in it", {}, steam_report + "steam session lost\n", 5s, false, step(Kind::GameReached)},
      {"Steam-related report",
       {},
       steam_report,
       5s,
       false,
       kill_step("engine: Steam não respondeu no boot: uncaught in GameApp.main: steam_api64.dll not answering",
                 "A engine não conseguiu entrar pela Steam e foi fechada. Abra a Steam, entre na sua conta e tente de "
                 "novo.",
                 false, false)},
      {"other report, first time",
       {},
       report,
       5s,
       false,
       step(Kind::LogBootError,
            "engine: erro no boot (não é a Steam; deixando a engine seguir): uncaught in GameApp.main: Null access")},
      {"other report, logged already", {false, true}, report, 5s, false, step(Kind::Wait)},
      {"other report holds off the time limits", {false, true}, report, 600s, false, step(Kind::Wait)},
      {"menu", {}, "boot: first frame\nboot: main menu reached\n", 3s, false, step(Kind::GameReached)},
      {"session", {}, "net: session joined\n", 3s, false, step(Kind::GameReached)},
      {"first frame alone", {}, "boot: first frame\n", 3s, false, step(Kind::Wait)},
      {"dry run at 1 s", {}, "", 1s, true, step(Kind::Wait)},
      {"dry run past 1 s", {}, "", 1500ms, true, step(Kind::GameReached)},
      {"no first frame at 90 s", {}, "boot: init\n", 90s, false, step(Kind::Wait)},
      {"no first frame past 90 s", {}, "boot: init\n", 90500ms, false, step(Kind::TimeLimit)},
      {"first frame past 90 s", {}, "boot: first frame\n", 90500ms, false, step(Kind::Wait)},
      {"first frame at 300 s", {}, "boot: first frame\n", 300s, false, step(Kind::Wait)},
      {"first frame past 300 s", {}, "boot: first frame\n", 300500ms, false, step(Kind::TimeLimit)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BootStep got = boot_watch_step(c.watch, c.text, c.elapsed, c.dry_run);
    EXPECT_EQ(int(got.kind), int(c.want.kind));
    EXPECT_EQ(got.log_line, c.want.log_line);
    EXPECT_EQ(got.failure, c.want.failure);
    EXPECT_EQ(got.open_logs, c.want.open_logs);
  }
}

// A report about Steam gets the same advice as no report at all. An internal error quotes the
// report's first line without its "at A.b" trace, and is the one reportable result here.
TEST(BootWatch, TimeLimitMessage) {
  struct Case {
    const char* name;
    std::string text;
    LaunchFailure want;
  };
  const LaunchFailure no_menu{"A engine não chegou no menu e foi fechada. Abra a Steam e tente de novo.", false};
  const Case cases[] = {
      {"nothing", "", no_menu},
      {"a boot with no report", "boot: init\nboot: first frame\n", no_menu},
      {"Steam-related report", "uncaught in GameApp.main: Steam.init\n", no_menu},
      {"internal error", "boot: x\nuncaught in GameApp.main: Null access\n  at A.b\n",
       {"A engine travou no boot por um erro interno: uncaught in GameApp.main: Null access. " + kHint, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(time_limit_failure(c.text), c.want);
  }
}

// An engine that was in the game gets Verdict whatever else is set. DirectX 11 gives NoRenderer if
// its renderer failed, otherwise Verdict. Vulkan falls back when the renderer failed, or when it
// ended before a first frame with a code other than 0; an unknown code counts as such.
TEST(FallBack, AfterTheEngineEnded) {
  constexpr auto kVerdict = AfterExit::Kind::Verdict;
  constexpr auto kFallBack = AfterExit::Kind::FallBack;
  constexpr auto kNoRenderer = AfterExit::Kind::NoRenderer;
  // Goes with the renderer marker, even at exit 0 or after a first frame; `no_window` goes with an
  // early end that left no marker.
  const std::string vk13 = "a placa de vídeo ou o driver não aceitou o Vulkan; o DXVK precisa de Vulkan 1.3";
  const std::string no_window = "a engine fechou antes de abrir a janela";
  struct Case {
    const char* name;
    ExitFacts facts;  // in_game, use_dx11, fell_back, code, renderer_failed, first_frame
    AfterExit want;
  };
  const Case cases[] = {
      {"in game, whatever else", {true, false, false, 5u, true, false}, {kVerdict, {}}},
      {"DirectX 11 ends", {false, true, false, 3u, false, false}, {kVerdict, {}}},
      {"DirectX 11 renderer failed", {false, true, false, 0u, true, false}, {kNoRenderer, {}}},
      {"DirectX 11 after a fall-back fails too", {false, true, true, 1u, true, true}, {kNoRenderer, {}}},
      {"Vulkan renderer failed, exit 0", {false, false, false, 0u, true, false}, {kFallBack, vk13}},
      {"Vulkan exit 0, no marker", {false, false, false, 0u, false, false}, {kVerdict, {}}},
      {"Vulkan renderer failed, exit 1", {false, false, false, 1u, true, true}, {kFallBack, vk13}},
      {"Vulkan ends before a frame", {false, false, false, 3u, false, false}, {kFallBack, no_window}},
      {"Vulkan ends, code unknown", {false, false, false, std::nullopt, false, false}, {kFallBack, no_window}},
      {"Vulkan drew, then ended with 5", {false, false, false, 5u, false, true}, {kVerdict, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(after_engine_exit(c.facts), c.want);
  }
}

// Tries 2 x 2 x 2 x 3 = 24 outcomes for each of two states. A FallBack from one of them could
// restart the engine in a loop.
TEST(FallBack, AtMostOncePerLaunch) {
  // After a fall-back the renderer is DirectX 11; neither state falls back again.
  for (bool in_game : {false, true})
    for (bool renderer_failed : {false, true})
      for (bool first_frame : {false, true})
        for (std::optional<std::uint32_t> code : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(0u),
                                                   std::optional<std::uint32_t>(1u)}) {
          // `use_dx11` is true in both pairs: first as the player asked, then as set by a
          // fall-back.
          for (auto [use_dx11, fell_back] : {std::pair{true, false}, std::pair{true, true}}) {
            ExitFacts f{in_game, use_dx11, fell_back, code, renderer_failed, first_frame};
            EXPECT_NE(after_engine_exit(f).kind, AfterExit::Kind::FallBack);
          }
        }
}

// DirectX 11 or a dry run gives AsAsked although those rows have neither driver nor DXVK. The
// driver is judged before DXVK: with both missing the plan is NoVulkanDriver, so no download is
// planned.
TEST(FallBack, BeforeTheFirstStart) {
  struct Case {
    const char* name;
    bool dry_run, dx11, driver, dxvk;
    RendererPlan want;
  };
  const Case cases[] = {
      {"DirectX 11 asked", false, true, false, false, RendererPlan::AsAsked},
      {"dry run with Vulkan: nothing checked", true, false, false, false, RendererPlan::AsAsked},
      {"no Vulkan driver", false, false, false, false, RendererPlan::NoVulkanDriver},
      {"DXVK in place", false, false, true, true, RendererPlan::Vulkan},
      {"DXVK to fetch", false, false, true, false, RendererPlan::DownloadDxvk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderer_plan(c.dry_run, c.dx11, c.driver, c.dxvk), c.want);
  }
}

// Which codes pass as a normal close depends on how far the boot got: 0xC0000409 needs a first
// frame, 0xCFFFFFFF needs the menu, 0xC000013A needs neither. An access violation stays an error
// even after the menu. A dry run accepts even an unknown code.
TEST(ExitCodes, Verdict) {
  const auto normal = [](std::string log = {}) { return ExitVerdict{true, std::move(log), {}}; };
  const auto error = [](std::string message) { return ExitVerdict{false, {}, std::move(message)}; };
  struct Case {
    const char* name;
    std::optional<std::uint32_t> code;
    bool dry_run, menu, first_frame;
    ExitVerdict want;
  };
  const Case cases[] = {
      {"0", 0u, false, false, false, normal()},
      {"closed from outside", 0xC000013Au, false, false, false, normal("engine: fechada de fora (0xC000013A)")},
      {"engine's own code after the menu", 0xCFFFFFFFu, false, true, true,
       normal("engine: fechada pelo jogador (0xCFFFFFFF da engine na saída)")},
      {"engine's own code before the menu", 0xCFFFFFFFu, false, false, true,
       error("A engine fechou sozinha antes de chegar no menu (código -805306369 / 0xCFFFFFFF). Tente de novo; se "
             "continuar, " +
             kHint)},
      {"HashLink's end after the first frame", 0xC0000409u, false, false, true,
       normal("engine: fechada pelo jogador (0xC0000409 do HashLink na saída)")},
      {"HashLink's end before the first frame", 0xC0000409u, false, false, false,
       error("A engine travou antes de abrir a janela (código -1073740791 / 0xC0000409): driver de vídeo ou Visual "
             "C++ 2013. Atualize os dois e tente de novo. " +
             kHint)},
      {"access violation after the first frame", 0xC0000005u, false, true, true,
       error("A engine fechou com erro (código -1073741819 / 0xC0000005) depois de abrir. " + kHint)},
      {"internal error", 1u, false, true, true, error("A engine fechou por um erro interno (código 1). " + kHint)},
      {"3 before the first frame", 3u, false, false, false,
       error("A engine fechou antes de abrir a janela (código 3): driver de vídeo ou Visual C++ 2013. Atualize os "
             "dois e tente de novo. " +
             kHint)},
      {"code unknown", std::nullopt, false, false, false,
       error("A engine fechou antes de abrir a janela (código ?): driver de vídeo ou Visual C++ 2013. Atualize os "
             "dois e tente de novo. " +
             kHint)},
      {"dry run, any code", 137u, true, false, false, normal()},
      {"dry run, code unknown", std::nullopt, true, false, false, normal()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exit_verdict(c.code, c.dry_run, c.menu, c.first_frame), c.want);
  }
}

// Words an exit already judged an error, so 0xC0000409 after a first frame is one here although
// exit_verdict lets it pass. 0xCFFFFFFF and 1 keep their own text with or without a frame; most
// other rows get a general text chosen by `first_frame`. Code 255 is shown in decimal alone, while
// 256 adds the hex form, 0x00000100.
TEST(ExitCodes, EveryExplanation) {
  struct Case {
    // When false, `code` has to be ignored: even 0xCFFFFFFF then gets the general text with "?".
    bool known;
    std::uint32_t code;
    bool first_frame;
    std::string want;
  };
  const Case cases[] = {
      {true, 0xC0000409u, true, "A engine fechou com erro (código -1073740791 / 0xC0000409) depois de abrir. " + kHint},
      {true, 0xC0000409u, false,
       "A engine travou antes de abrir a janela (código -1073740791 / 0xC0000409): driver de vídeo ou Visual C++ "
       "2013. Atualize os dois e tente de novo. " +
           kHint},
      {true, 0xCFFFFFFFu, true,
       "A engine fechou sozinha antes de chegar no menu (código -805306369 / 0xCFFFFFFF). Tente de novo; se "
       "continuar, " +
           kHint},
      {true, 0xCFFFFFFFu, false,
       "A engine fechou sozinha antes de chegar no menu (código -805306369 / 0xCFFFFFFF). Tente de novo; se "
       "continuar, " +
           kHint},
      {true, 1u, false, "A engine fechou por um erro interno (código 1). " + kHint},
      {true, 1u, true, "A engine fechou por um erro interno (código 1). " + kHint},
      {true, 5u, true, "A engine fechou com erro (código 5) depois de abrir. " + kHint},
      {true, 255u, true, "A engine fechou com erro (código 255) depois de abrir. " + kHint},
      {true, 256u, false,
       "A engine fechou antes de abrir a janela (código 256 / 0x00000100): driver de vídeo ou Visual C++ 2013. "
       "Atualize os dois e tente de novo. " +
           kHint},
      {false, 1u, true, "A engine fechou com erro (código ?) depois de abrir. " + kHint},
      {false, 0xCFFFFFFFu, false,
       "A engine fechou antes de abrir a janela (código ?): driver de vídeo ou Visual C++ 2013. Atualize os dois e "
       "tente de novo. " +
           kHint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(engine_exit_message(c.known, c.code, c.first_frame), c.want);
  }
}

// Codes are logged as signed 32-bit numbers: 0xC000013A is 3221225786, and less 4294967296 that is
// -1073741510.
TEST(ExitCodes, LogText) {
  EXPECT_EQ(exit_code_log_text(0u), "Some(0)");
  EXPECT_EQ(exit_code_log_text(137u), "Some(137)");
  EXPECT_EQ(exit_code_log_text(0xC000013Au), "Some(-1073741510)");
  EXPECT_EQ(exit_code_log_text(std::nullopt), "None");
}

// The first reason that holds is the one given. The second row has all three faults and names
// Ubisoft; in the fourth the open game comes before the closed Steam. A dry run lifts the need for
// Steam but not the Ubisoft refusal.
TEST(Refusals, InTheirOrder) {
  const LaunchFailure ubisoft{"A engine nova entra pela Steam. Escolha a versão da Steam do jogo.", false};
  const LaunchFailure open{"O jogo já está aberto. Feche ele e clique em JOGAR de novo.", false};
  const LaunchFailure steam{"Abra a Steam e entre na sua conta antes de jogar com a engine nova.", false};
  struct Case {
    const char* name;
    RefusalFacts facts;  // ubisoft, game_running, dry_run, steam_running
    std::optional<LaunchFailure> want;
  };
  const Case cases[] = {
      {"all well", {false, false, false, true}, std::nullopt},
      {"Ubisoft first", {true, true, false, false}, ubisoft},
      {"Ubisoft in a dry run", {true, false, true, false}, ubisoft},
      {"the game is open", {false, true, false, false}, open},
      {"Steam closed", {false, false, false, false}, steam},
      {"Steam closed in a dry run", {false, false, true, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine_refusal(c.facts), c.want);
  }
}

// Twelve characters of each digest are shown. Short input differs by side: a short wanted digest
// appears as it is, "abc", while one of eleven characters or none for the player's own file turns
// into "?".
TEST(GameFile, MismatchNamesBothDigests) {
  const std::string want(64, 'a'), mine = "0123456789abcdef";
  EXPECT_EQ(game_file_mismatch_message(want, mine),
            "Esta engine foi feita pra outra versão do arquivo do jogo (precisa do original aaaaaaaaaaaa…, o teu é "
            "0123456789ab…). Se a Steam atualizou o jogo, a engine precisa ser refeita. Se o jogo tem outro mod, "
            "desfaça antes.");
  // A file that could not be hashed, and short digests.
  EXPECT_NE(game_file_mismatch_message("abc", "").find("(precisa do original abc…, o teu é ?…)"), std::string::npos);
  EXPECT_NE(game_file_mismatch_message(want, "0123456789a").find("o teu é ?…"), std::string::npos);
  EXPECT_EQ(short_digest("0123456789abcdef"), "0123456789ab");
  EXPECT_EQ(short_digest("01"), "01");
}

TEST(StartLog, ArgumentsAsAQuotedList) {
  EXPECT_EQ(quoted_list({}), "[]");
  // The literals are raw, so they show the text as logged: backslashes are doubled and an inner
  // quote gets a backslash.
  EXPECT_EQ(quoted_list({R"(C:\e\game-dx11.hl)", "-h", R"(a"b)"}), R"(["C:\\e\\game-dx11.hl", "-h", "a\"b"])");
}

// The version ends before a blank or CR and must start with "v": in the last row "2.7" is passed
// over and the search goes on to "v2.7.1" on the next line.
TEST(StartLog, DxvkVersion) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"info:  Game: Tamberlune.exe\ninfo:  DXVK: v2.7.1\r\ninfo:  Build: x86_64\n", "v2.7.1"},
      {"info:  DXVK: v2.7.1 DXVK: again\n", "v2.7.1"},
      {"info:  DXVK: 2.7\ninfo:  DXVK: v2.7.1\n", "v2.7.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dxvk_version_in(c.text), c.want);
  }
}

}  // namespace
}  // namespace tl

// The status strip's decisions: the note's ordered rules, the number and
// time formats, the server pill and the upper band's figures.
#include <gtest/gtest.h>

#include <functional>

#include "app/frame/status_strip.h"

namespace tl {
namespace {

// The hash is the same for each file, so no note can depend on it. patched_variant stays unset
// unless asked for. It is what separates a file patched by this launcher from one that only
// carries another mod: the official-mode cases below warn about the second and not the first.
SwfInspection file(const char* build, bool other_mod = false, bool patched = false) {
  SwfInspection f;
  f.sha256 = std::string(64, 'a');
  f.build = build;
  f.other_mod = other_mod;
  if (patched) f.patched_variant = "snap";
  return f;
}

// A snapshot that reaches the last rule: installs known, a Steam install
// selected, its file inspected and ready for the patches.
WorkSnapshot ready() {
  // update_status and build_progress keep their default values here. Most cases further down the
  // rule list set neither, so they rely on those defaults matching no earlier rule.
  WorkSnapshot s;
  s.installs_known = true;
  s.selected_install = GameInstall{"/jogo", std::nullopt, false, false};
  s.game_file = file("11.02.96325");
  s.game_file_ready = true;
  return s;
}

UpdateStatus update(UpdateStatus::State st) { return UpdateStatus{std::move(st)}; }

// The mode picks the title's verb by exact comparison: "full" gives "Preparando", while "update"
// and also "Full" with a capital give "Atualizando".
RunningProgress running(float percent, std::optional<std::uint64_t> eta, const char* mode = "full") {
  RunningProgress r;
  r.percent = percent;
  r.eta_s = eta;
  r.mode = mode;
  return r;
}

// Progress has three meanings in the expected notes: no value means no progress at all, -1 means
// work of unknown size, and other values are the fraction done. A negative build percent also
// passes through unclamped, so -4 gives -0.04 although the title says 0%.
StatusNote note(const char* title, const char* detail, bool warn, std::optional<float> progress = std::nullopt) {
  StatusNote n = make_status_note(title, detail, warn);
  n.progress = progress;
  return n;
}

// Each case turns a snapshot that would reach the last rule into one that an earlier rule should
// catch, then compares the whole note. Moving a rule in status_note shows up here only where a
// case satisfies two rules at once, so a new rule needs such a case as well.
TEST(StatusNote, FirstMatchingRuleWins) {
  // The first flag selects the ENGINE client and the second the official mode. The last two go
  // together in these cases: both on means patches are wanted, both off means the player does
  // without them.
  const NoteFlags plain{false, false, true, true};  // NORMAL client, patches wanted
  const NoteFlags engine{true, false, true, true};
  const NoteFlags official{false, true, true, true};
  // set receives the ready snapshot and changes only what the case is about; name appears in the
  // failure message.
  struct Case {
    const char* name;
    std::function<void(WorkSnapshot&)> set;
    NoteFlags flags;
    StatusNote want;
  };
  // Titles cut the percent down while progress keeps the fraction: 99.7 reads "99%" but gives
  // 0.997. The time left is shown only when it is known and above zero, so both a missing eta and
  // an eta of 0 leave the detail empty.
  const Case cases[] = {
      // 1. Downloads, with and without a size; they come before everything else.
      {"download with size",
       [](WorkSnapshot& s) {
         // 47185920 of 104857600 bytes is 45 of 100 MiB, hence "45%", "45,0 / 100,0 MB" and a
         // progress of 0.45. With a total of 0, as in the next case, the title has no percent and
         // the detail gives only the amount received.
         s.update_status = update(UpdateStatus::Downloading{"os patches", 47185920, 104857600});
         // A build runs at the same time, at 10% with 30 s left. None of that appears in the
         // expected note, which proves that the download rule comes before the build rule.
         s.build_progress.state = running(10, 30);
       },
       plain, note("Baixando os patches… 45%", " · 45,0 / 100,0 MB", true, 0.45f)},
      {"download without size",
       [](WorkSnapshot& s) { s.update_status = update(UpdateStatus::Downloading{"a engine", 1572864, 0}); }, plain,
       note("Baixando a engine…", " · 1,5 MB", true, -1.0f)},
      // 2-3. A launcher update waiting or restarting.
      {"installed", [](WorkSnapshot& s) { s.update_status = update(UpdateStatus::Installed{"1.0.19"}); }, plain,
       note("Launcher 1.0.19 pronto.", " Já entra na próxima vez que você abrir o launcher.", true)},
      {"restarting", [](WorkSnapshot& s) { s.update_status = update(UpdateStatus::Restarting{"1.0.19"}); }, plain,
       note("Launcher 1.0.19 baixado e conferido.", " Reiniciando…", true, 1.0f)},
      // 4. A running build, before the game rules, official mode included.
      {"build full, no eta", [](WorkSnapshot& s) { s.build_progress.state = running(99.7f, std::nullopt); }, official,
       note("Preparando a engine… 99%", "", true, 0.997f)},
      {"build update, eta 0", [](WorkSnapshot& s) { s.build_progress.state = running(12, 0, "update"); }, plain,
       note("Atualizando a engine… 12%", "", true, 0.12f)},
      {"build, eta 3 s", [](WorkSnapshot& s) { s.build_progress.state = running(50, 3); }, plain,
       note("Preparando a engine… 50%", " · faltam ~5 s", true, 0.5f)},
      {"build, eta 150 s", [](WorkSnapshot& s) { s.build_progress.state = running(50, 150, "Full"); }, plain,
       note("Atualizando a engine… 50%", " · faltam ~3 min", true, 0.5f)},
      {"build, negative percent", [](WorkSnapshot& s) { s.build_progress.state = running(-4, std::nullopt); }, plain,
       note("Preparando a engine… 0%", "", true, -0.04f)},
      // 5-6. Paused or failed builds speak only with the ENGINE client.
      {"paused, engine client", [](WorkSnapshot& s) { s.build_progress.state = BuildProgress::Paused{35.9f}; }, engine,
       note("Preparação da engine pausada em 35%.",
            " Continua na próxima vez que você abrir o launcher ou escolher ENGINE.", true)},
      {"paused, normal client", [](WorkSnapshot& s) { s.build_progress.state = BuildProgress::Paused{35}; }, plain,
       note("Jogo 11.02.96325 (Steam) reconhecido.", " Tudo pronto pra jogar no Tamberlune.", false)},
      {"build error, engine client", [](WorkSnapshot& s) { s.build_progress.state = BuildProgress::Error{"x"}; },
       engine,
       note("Não deu pra preparar a engine.", " Escolha ENGINE de novo pra tentar; enquanto isso, jogue no Normal.",
            true)},
      {"build error, normal client", [](WorkSnapshot& s) { s.build_progress.state = BuildProgress::Error{"x"}; },
       plain, note("Jogo 11.02.96325 (Steam) reconhecido.", " Tudo pronto pra jogar no Tamberlune.", false)},
      // 7-10. Finding and reading the game.
      {"installs not known", [](WorkSnapshot& s) { s.installs_known = false; }, plain,
       note("Procurando o Brawlhalla…", "", false)},
      {"no install", [](WorkSnapshot& s) { s.selected_install.reset(); }, plain,
       note("Não achei o Brawlhalla.", " Escolha a pasta do jogo em Opções.", true)},
      {"not inspected", [](WorkSnapshot& s) { s.game_file = GameFileNotInspected{}; }, plain,
       note("Conferindo o jogo…", "", false)},
      {"file error", [](WorkSnapshot& s) { s.game_file = std::string("arquivo sumiu"); }, plain,
       note("Problema com o jogo:", " arquivo sumiu", true)},
      // 11. What the inspected file says, in its order.
      {"engine ready",
       [](WorkSnapshot& s) {
         // Both the engine record and the Ready state are needed for this note. A later case sets
         // Ready alone and falls through to the ordinary "reconhecido" text.
         s.engine_info = EngineInstall{};
         s.build_progress.state = BuildProgress::Ready{};
       },
       engine, note("Engine nova pronta.", " Deixe a Steam aberta: o login é pela tua conta da Steam.", false)},
      {"engine ready but official",
       [](WorkSnapshot& s) {
         // The same engine state as in the case before, now with the official flag on as well:
         // official mode wins over a ready engine.
         s.engine_info = EngineInstall{};
         s.build_progress.state = BuildProgress::Ready{};
       },
       NoteFlags{true, true, true, true}, note("Jogo 11.02.96325 (Steam).", " No oficial ele abre 100% original.", false)},
      {"engine client, no engine record", [](WorkSnapshot& s) { s.build_progress.state = BuildProgress::Ready{}; },
       engine, note("Jogo 11.02.96325 (Steam) reconhecido.", " Tudo pronto pra jogar no Tamberlune.", false)},
      {"official, other mod", [](WorkSnapshot& s) { s.game_file = file("11.02.96325", true); }, official,
       note("O arquivo principal do jogo tem outro mod.", " Desfaça esse mod antes de jogar no oficial.", true)},
      {"official, other mod on our patched file", [](WorkSnapshot& s) { s.game_file = file("11.02.96325", true, true); },
       official, note("Jogo 11.02.96325 (Steam).", " No oficial ele abre 100% original.", false)},
      {"official, no build",
       [](WorkSnapshot& s) {
         // An empty build is shown as "?" in the title. The install is also a Ubisoft one, which
         // in official mode only changes the store's name; the warning about the missing login
         // belongs to the other modes.
         s.game_file = file("");
         s.selected_install->is_ubisoft = true;
       },
       official, note("Jogo ? (Ubisoft Connect).", " No oficial ele abre 100% original.", false)},
      {"ubisoft", [](WorkSnapshot& s) { s.selected_install->is_ubisoft = true; }, plain,
       note("Ubisoft Connect:", " o Tamberlune ainda não tem login por lá. Use a Steam.", true)},
      {"patches on another mod", [](WorkSnapshot& s) { s.game_file = file("11.02.96325", true); }, plain,
       note("O arquivo principal do jogo tem outro mod.", " Os patches do Tamberlune só entram no original.", true)},
      {"no patch for this build", [](WorkSnapshot& s) { s.game_file_ready = false; }, plain,
       note("Versão 11.02.96325 ainda sem patch do Tamberlune.", " Dá pra jogar sem mod: desligue snap dash e patches.",
            true)},
      {"no patch, patches off",
       [](WorkSnapshot& s) {
         // With patches wanted, either of these two changes would bring a warning. With both flags
         // off neither matters, because nothing will be put into the game file.
         s.game_file_ready = false;
         s.game_file = file("11.02.96325", true);
       },
       NoteFlags{false, false, false, false},
       note("Jogo 11.02.96325 (Steam) reconhecido.", " Tudo pronto pra jogar no Tamberlune.", false)},
      {"update failed", [](WorkSnapshot& s) { s.update_status = update(UpdateStatus::Failed{"x"}); }, plain,
       note("Jogo 11.02.96325 (Steam) pronto.", " A atualização do launcher falhou; tento de novo na próxima vez.",
            false)},
      {"all ready", [](WorkSnapshot& s) { s.update_status = update(UpdateStatus::UpToDate{}); }, plain,
       note("Jogo 11.02.96325 (Steam) reconhecido.", " Tudo pronto pra jogar no Tamberlune.", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh snapshot for each case keeps changes from leaking into the next, so the order of the
    // table is free.
    WorkSnapshot s = ready();
    c.set(s);
    const StatusNote got = status_note(s, c.flags);
    EXPECT_EQ(got.title, c.want.title);
    EXPECT_EQ(got.detail, c.want.detail);
    EXPECT_EQ(got.warn, c.want.warn);
    // This has to be an ASSERT because the next line dereferences both values. A mismatch
    // therefore ends the test, and the remaining cases do not run.
    ASSERT_EQ(got.progress.has_value(), c.want.progress.has_value());
    // The fraction comes from float arithmetic, so it is compared with a small tolerance.
    if (got.progress) { EXPECT_NEAR(*got.progress, *c.want.progress, 1e-6); }
  }
}

TEST(StatusNote, NumberAndTimeFormats) {
  struct Mib {
    std::uint64_t bytes;
    const char* text;
  };
  // One decimal, rounded, with a comma. 1.05 MiB is 1101004.8 bytes, so 1101004 still rounds down
  // to "1,0" and 1101005 up to "1,1". 1048575 is one byte short of a MiB and shows "1,0"; 51200
  // MiB gets no thousands separator.
  for (const Mib& m : {Mib{0, "0,0"}, Mib{47185920, "45,0"}, Mib{104857600, "100,0"}, Mib{1101004, "1,0"}, Mib{1101005, "1,1"},
                       Mib{1048575, "1,0"}, Mib{53687091200, "51200,0"}}) {
    SCOPED_TRACE(m.bytes);
    EXPECT_EQ(mib_text(m.bytes), m.text);
  }
  struct Pct {
    std::uint64_t done, total, pct;
  };
  // The percent is cut down, and capped at 100 when more arrives than was announced (30 of 10).
  // The UINT64_MAX pairs guard against overflow: done * 100 does not fit in 64 bits there. Half of
  // UINT64_MAX, rounded down by the division, is just under 50% and so gives 49.
  for (const Pct& p : {Pct{47185920, 104857600, 45}, Pct{0, 10, 0}, Pct{10, 10, 100}, Pct{30, 10, 100},
                       Pct{UINT64_MAX, UINT64_MAX, 100}, Pct{UINT64_MAX / 2, UINT64_MAX, 49}}) {
    SCOPED_TRACE(p.done);
    EXPECT_EQ(download_percent(p.done, p.total), p.pct);
  }
  struct Eta {
    std::uint64_t s;
    const char* text;
  };
  // Short times never read below 5 s, seconds are used up to 89, and minutes start at 90. 90 s is
  // 1.5 min and shows 2, 150 s is 2.5 min and shows 3. There is no hour unit, so 3600 s stays "~60
  // min".
  for (const Eta& e : {Eta{1, "~5 s"}, Eta{3, "~5 s"}, Eta{5, "~5 s"}, Eta{6, "~6 s"}, Eta{89, "~89 s"},
                       Eta{90, "~2 min"}, Eta{91, "~2 min"}, Eta{120, "~2 min"}, Eta{150, "~3 min"},
                       Eta{3600, "~60 min"}}) {
    SCOPED_TRACE(e.s);
    EXPECT_EQ(eta_text(e.s), e.text);
  }
  EXPECT_EQ(whole_percent(99.7f), 99u);
  EXPECT_EQ(whole_percent(-1), 0u);
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so whole_percent
  // has to deal with both before its cast: NaN becomes 0 and 1e12 stops at the largest 32-bit
  // value.
  EXPECT_EQ(whole_percent(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(whole_percent(1e12f), 4294967295u);
}

TEST(StatusStrip, ServerPillAndFigures) {
  const Theme theme = build_theme(kDefaultThemeColor, 0);
  // A default ServerStatus is one that has not been measured yet. It must read as connecting, in
  // the muted colour, and not as offline.
  ServerStatus never;
  EXPECT_EQ(server_pill(never, theme).text, "CONECTANDO…");
  EXPECT_EQ(server_pill(never, theme).color, theme.muted);
  ServerStatus up{true, 12, 38, true};
  EXPECT_EQ(server_pill(up, theme).text, "SERVIDOR ONLINE");
  EXPECT_EQ(server_pill(up, theme).color, kOnline);
  // Shares its first flag with the online status above; the last flag is what turns the pill to
  // OFFLINE.
  ServerStatus down{true, std::nullopt, std::nullopt, false};
  EXPECT_EQ(server_pill(down, theme).text, "SERVIDOR OFFLINE");
  EXPECT_EQ(server_pill(down, theme).color, kDanger);

  // Never measured: neither players nor ping, but hours and version.
  const GameFileState inspected = file("11.02.96325");
  // A file without a build and a file that could not be read both show a dash as the version, so
  // that figure keeps its place in the band.
  const GameFileState no_build = file("");
  const GameFileState unread = std::string("erro");
  // The flag in each expected figure is true where the value comes before its label ("1 h 01 min"
  // + " jogadas") and false where the label comes first.
  EXPECT_EQ(status_figures({&never, std::string("1 h 01 min"), &inspected}),
            (std::vector<Figure>{{"1 h 01 min", " jogadas", true}, {"Versão do jogo ", "11.02.96325", false}}));
  // Players, ping and version, in that order. Without played hours that figure is left out
  // entirely, unlike the version, which falls back to a dash.
  EXPECT_EQ(status_figures({&up, std::nullopt, &no_build}),
            (std::vector<Figure>{{"12", " jogando agora", true},
                                 {"Ping ", "38 ms", false},
                                 {"Versão do jogo ", "—", false}}));
  EXPECT_EQ(status_figures({&down, std::nullopt, &unread}),
            (std::vector<Figure>{{"Versão do jogo ", "—", false}}));
}

}  // namespace
}  // namespace tl

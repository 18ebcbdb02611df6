/*
 * Follows automatic error reports from the decision to send one through to the HTTP post and the
 * log line about its outcome. The gate weighs the user's settings, the list of expected failures
 * and a history file of recent reports, and a Send answer is written to that history at once.
 * Tests of the gate pass in a fixed time and compare the history file as exact text. Tests of
 * sending answer from the fixture's local HTTPS server and wait for the log line first, because
 * the report goes out on its own thread.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>

#include "core/crash.h"
#include "net/net_fixture.h"
#include "patchlib/digest.h"
#include "report/auto_report.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Passing a fixed time to the gate makes ages exact to the second, which the one-day limit below
// depends on.
constexpr std::uint64_t kNow = 1741435200;  // 2025-03-08 12:00:00 UTC

class AutoReport : public test::NetTest {
protected:
  AutoReport() {
    // Clears what the machine's own environment could bring in, so results don't depend on who
    // runs the tests or on a reports switch already set there.
    env.unset("USER").unset("USERNAME").unset("LOGNAME").unset("TAMBERLUNE_NO_REPORTS");
    env.set("TAMBERLUNE_CONF", (data / "launcher.conf").string());
    set_transport_choice_for_tests(TransportChoice::Https);
    // Accepts the notice for all tests of this fixture; without it the gate would answer Off
    // before anything else could be seen.
    set_setting(settings, "relatorios_aviso", "true");
    // The status address is the one address configured, and the reports still arrive at
    // /api/telemetry on the same server.
    set_setting(settings, "status_url", https.url("/status.json"));
    folders.storage = data / "engine" / "storage";
  }

  // Not a plain query: when the answer is Send, the error goes into the history, so asking again
  // with the same first line gives Limited.
  AutoReportDecision gate(std::string_view error, bool reportable = true, std::uint64_t now = kNow) {
    return auto_report_gate(settings, error, reportable, now);
  }
  std::string history() const { return test::read_all(data / "relatorios.json"); }
  void write_history(std::string_view text) const { data.write("relatorios.json", text); }

  // Waits for the automatic report's thread to write its log line.
  std::string wait_for_log_line(std::string_view prefix) {
    // Polls for at most 400 times 25 ms, about 10 seconds. It returns the first line that matches,
    // or an empty string on timeout, which then fails the caller's comparison.
    for (int i = 0; i < 400; ++i) {
      for (const auto& line : log_lines())
        if (line.starts_with(prefix)) return line;
      std::this_thread::sleep_for(25ms);
    }
    return {};
  }

  Settings settings;
  EngineFolders folders;
};

TEST(AutoReportTexts, LowerCaseAndKeys) {
  struct Case {
    const char *in, *out;
  };
  const std::array<Case, 5> cases{{
      {"NÃO ACHEI A STEAM", "não achei a steam"},
      {"ÀÉÎÕÜÇ ŒŸ", "àéîõüç œÿ"},
      {"ΑΒΓ Ж Ё", "αβγ ж ё"},
      {"İx", "i\u0307x"},
      {"a\xff" "B", "a\xff" "b"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(unicode_lower(c.in), c.out);
  }
  // The key is the first 16 hex digits of the first line's SHA-256. The carriage return isn't part
  // of the line, so Windows and Unix line ends give the same key.
  EXPECT_EQ(report_key("linha um\r\nlinha dois"), sha256_hex("linha um").substr(0, 16));
  EXPECT_EQ(report_key(""), sha256_hex("").substr(0, 16));
  EXPECT_EQ(report_key("x\ny"), report_key("x\nz")) << "only the first line counts";
  EXPECT_EQ(error_first_line("\nsegunda"), "");
}

TEST_F(AutoReport, ExpectedFailuresAreOnlyLogged) {
  struct Case {
    const char* error;
    bool reportable;
    AutoReportDecision decision;
  };
  // Phrases are found anywhere in the text and in any letter case. The last two rows have the same
  // error and differ just in the flag, which alone is enough to make a failure expected.
  const std::array<Case, 6> cases{{
      {"Jogo não abriu depois de 180 s\ndetalhe", true, AutoReportDecision::Expected},
      {"O jogo JÁ TEM OUTRO MOD instalado", true, AutoReportDecision::Expected},
      {"Instale o Visual C++ 2013 e tente de novo", true, AutoReportDecision::Expected},
      {"A placa de vídeo não abriu a engine", true, AutoReportDecision::Expected},
      {"a engine caiu com o código 3", false, AutoReportDecision::Expected},
      {"a engine caiu com o código 3", true, AutoReportDecision::Send},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(gate(c.error, c.reportable), c.decision);
  }
  // Five lines for six cases: the one that was sent leaves no "ignorado" line, and details after
  // the first line break are left out.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "relatório automático ignorado (esperado): Jogo não abriu depois de 180 s",
                             "relatório automático ignorado (esperado): O jogo JÁ TEM OUTRO MOD instalado",
                             "relatório automático ignorado (esperado): Instale o Visual C++ 2013 e tente de novo",
                             "relatório automático ignorado (esperado): A placa de vídeo não abriu a engine",
                             "relatório automático ignorado (esperado): a engine caiu com o código 3",
                         }));
  // Runs the whole phrase list through the check with other text around each entry, so a phrase
  // written in a form the matcher can't find fails here.
  for (auto phrase : kExpectedFailurePhrases) {
    SCOPED_TRACE(phrase);
    EXPECT_TRUE(is_expected_failure(fmt::format("Erro: {}!", phrase)));
  }
}

TEST_F(AutoReport, TheUsersChoiceAndTheSwitch) {
  struct Case {
    const char* name;
    const char* aviso;  // nullptr: absent
    const char* autos;
    bool no_reports;
    AutoReportDecision decision;
  };
  // The two settings have opposite defaults: a missing notice answer means no, while a missing
  // relatorios_auto means yes. Both "1" and "true" count as yes.
  const std::array<Case, 6> cases{{
      {"notice not accepted", nullptr, nullptr, false, AutoReportDecision::Off},
      {"notice declined", "false", nullptr, false, AutoReportDecision::Off},
      {"reports switched off", "true", "false", false, AutoReportDecision::Off},
      {"environment switch", "true", nullptr, true, AutoReportDecision::Off},
      {"both on", "1", "true", false, AutoReportDecision::Send},
      {"notice accepted", "true", nullptr, false, AutoReportDecision::Send},
  }};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // Starts from empty settings, because the fixture's own already have the notice accepted.
    Settings s;
    if (c.aviso) set_setting(s, "relatorios_aviso", c.aviso);
    if (c.autos) set_setting(s, "relatorios_auto", c.autos);
    // Lives for one round of the loop, so the switch set for the fourth row is gone again for the
    // fifth, which expects Send.
    test::EnvGuard sw;
    if (c.no_reports) sw.set("TAMBERLUNE_NO_REPORTS", "");  // set, even empty
    // The index makes each error different; otherwise the first Send would turn the later one into
    // Limited.
    EXPECT_EQ(auto_report_gate(s, fmt::format("erro {}", i), true, kNow), c.decision);
  }
  EXPECT_TRUE(log_lines().empty()) << "switched-off reports leave no log line";
}

TEST_F(AutoReport, LimitsAndHistory) {
  const std::string a = report_key("erro a");
  // Five a day block a sixth, whatever its key.
  write_history(fmt::format(R"({{"sent":[["k1",{0}],["k2",{0}],["k3",{0}],["k4",{0}],["k5",{1}]]}})", kNow - 10,
                            kNow - 86399));
  // The fifth entry is 86,399 seconds old, one second inside the day, so all five count although
  // none has this error's key.
  EXPECT_EQ(gate("erro a"), AutoReportDecision::Limited);
  // 86,400 seconds old is no longer recent and goes at the next write.
  write_history(fmt::format(R"({{"sent":[["k1",{0}],["k2",{0}],["k3",{0}],["k4",{0}],["k5",{1}]],"outro":[1]}})",
                            kNow - 10, kNow - 86400));
  EXPECT_EQ(gate("erro a\nprimeira vez"), AutoReportDecision::Send);
  // The old k5 entry is gone, the new one is appended, and the unrelated "outro" member survives.
  // It comes first because nlohmann::json writes object keys in sorted order.
  EXPECT_EQ(history(), fmt::format(R"({{"outro":[1],"sent":[["k1",{0}],["k2",{0}],["k3",{0}],["k4",{0}],["{1}",{2}]]}})",
                                   kNow - 10, a, kNow));
  // The same first line within a day, the rest of the error different.
  write_history(fmt::format(R"({{"sent":[["{}",{}]]}})", a, kNow - 3600));
  EXPECT_EQ(gate("erro a\noutro detalhe"), AutoReportDecision::Limited);
  // The stored time is kNow - 3600, so the age is now 82,800 + 3,600 = 86,400 seconds. This also
  // shows that the refused attempt before it didn't renew the entry's time.
  EXPECT_EQ(gate("erro a", true, kNow + 82800), AutoReportDecision::Send) << "a day after it";

  // A time after now counts as no age; malformed entries are skipped and dropped.
  write_history(fmt::format(R"({{"sent":[["{}",{}],["x",-1],[5,1],"y",["z"],["w",1.5]]}})", a, kNow + 500));
  // The stored time is 500 seconds ahead. Subtracting it from now in unsigned arithmetic would
  // wrap to a huge age and let the repeat through.
  EXPECT_EQ(gate("erro a"), AutoReportDecision::Limited);
  EXPECT_EQ(gate("erro b"), AutoReportDecision::Send);
  // Of the six entries just the first is a text key with a whole, non-negative time, so it alone
  // is kept beside the new one.
  EXPECT_EQ(history(), fmt::format(R"({{"sent":[["{}",{}],["{}",{}]]}})", a, kNow + 500, report_key("erro b"), kNow));

  // A history that is no object, or no JSON, starts afresh.
  for (const char* broken : {"[]", "não é json", "", R"({"sent":{"a":1}})"}) {
    SCOPED_TRACE(broken);
    write_history(broken);
    EXPECT_EQ(gate("erro c"), AutoReportDecision::Send);
    // Nothing of the old content is carried over, even from the last text, which is a valid object
    // but has no array under "sent".
    EXPECT_EQ(history(), fmt::format(R"({{"sent":[["{}",{}]]}})", report_key("erro c"), kNow));
  }
  fs::remove(data / "relatorios.json");
  EXPECT_EQ(gate("erro c"), AutoReportDecision::Send);
  EXPECT_EQ(gate("erro c"), AutoReportDecision::Limited) << "the first report is remembered";
}

TEST(AutoReportHistory, RecentEntries) {
  // With now at 86,499, "a" is 86,399 seconds old and counts, while "b" at 86,499 doesn't. The
  // extra element in "d" does no harm, and "f" lies in the future.
  auto sent = nlohmann::json::parse(R"([["a",100],["b",0],"c",["d",200,"x"],["e",-3],["f",99999999]])");
  // The position is kept by the caller: each call moves it past the entry it returns, so the loop
  // ends when nothing recent is left.
  std::size_t i = 0;
  std::vector<SentEntry> found;
  while (auto e = find_recent_sent_entry(sent, i, 86499)) found.push_back(*e);
  EXPECT_EQ(found, (std::vector<SentEntry>{{"a", 100}, {"d", 200}, {"f", 99999999}}));
  i = 0;
  EXPECT_FALSE(find_recent_sent_entry(nlohmann::json::object(), i, 1));
}

TEST_F(AutoReport, SendsOnItsOwnThread) {
  https.on_post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"id":7})", "application/json");
  });
  data.write("launcher.log", "1741430000 iniciado\n");
  maybe_send_auto_report(settings, folders, "a engine caiu em C:\\Users\\Maria\\x", true);
  // Wait for this line before looking at the server: maybe_send_auto_report returns without
  // waiting for the post. The 7 comes from the server's reply.
  EXPECT_EQ(wait_for_log_line("relatório de erro automático"), "relatório de erro automático #7 enviado");
  ASSERT_EQ(https.count("/api/telemetry"), 1u);
  auto sent = nlohmann::json::parse(https.requests().back().body);
  EXPECT_EQ(sent["kind"], "auto");
  // The home folder, user name included, has become "~" before the text leaves the machine.
  EXPECT_EQ(sent["error"], "a engine caiu em ~\\x");
  EXPECT_EQ(sent["install_id"].get<std::string>().size(), 32u);
  EXPECT_EQ(sent["logs"]["launcher"], "1741430000 iniciado");

  https.on_post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  // Needs another error text, since the first one is now in the history and would be limited.
  maybe_send_auto_report(settings, folders, "outro erro", true);
  // The longer prefix skips the success line of the first report, which is still in the log.
  EXPECT_EQ(wait_for_log_line("relatório de erro automático não"),
            "relatório de erro automático não foi: O servidor recusou (500).");
  // One post for each report: the 500 answer isn't followed by another try.
  EXPECT_EQ(https.count("/api/telemetry"), 2u);
}

TEST_F(AutoReport, PreviousLauncherCrash) {
  https.on_post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"id":9})", "application/json");
  });

  // No crash file: nothing happens.
  report_previous_launcher_crash(settings, folders);
  EXPECT_FALSE(fs::exists(data / "relatorios.json"));

  // The crash hook's first line is the error, not a frame of its backtrace.
  data.write("launcher-crash.txt", crash_text(kNow, "panic em /home/maria/app.cpp", "   0: frame a\n   1: frame b\n"));
  // The crash time is part of this first line, so crashes at different times get different report
  // keys even when the message is the same.
  EXPECT_EQ(previous_launcher_crash_error(), fmt::format("{} launcher 1.0.18 travou: panic em /home/maria/app.cpp", kNow));
  report_previous_launcher_crash(settings, folders);
  EXPECT_EQ(wait_for_log_line("relatório de erro automático"), "relatório de erro automático #9 enviado");
  ASSERT_EQ(https.count("/api/telemetry"), 1u);
  EXPECT_EQ(nlohmann::json::parse(https.requests().back().body)["error"],
            fmt::format("{} launcher 1.0.18 travou: panic em ~/app.cpp", kNow));
  // The file has to be gone by the time the success line is logged, because nothing else is waited
  // for here.
  EXPECT_FALSE(fs::exists(data / "launcher-crash.txt")) << "an accepted report ends the crash file";

  // A crash file without a first line.
  for (const char* text : {"", "\n   0: frame\n"}) {
    SCOPED_TRACE(text);
    data.write("launcher-crash.txt", text);
    // In the second text the first line is blank, and the fixed message is used rather than the
    // frame below it.
    EXPECT_EQ(previous_launcher_crash_error(), "o launcher travou");
  }
}

}  // namespace
}  // namespace tl

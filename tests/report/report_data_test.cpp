/*
 * Checks how a problem report is built from a data folder: the system and engine version texts,
 * the install id, the size budget, and which logs go in, in what order and cut to what length. The
 * tests that need files write them through the ReportTest fixture, call build_report with its
 * fixed time and compare names, texts or a golden JSON document. File ages count as much as
 * contents, because they decide which logs are taken. The remaining tests call the text helpers
 * directly.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <array>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/env.h"
#include "report/report_data.h"
#include "report/sender.h"
#include "report_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReportTest;

// Keeps the order of r.logs, so comparing the result checks the order of the logs as well as the
// choice.
std::vector<std::string> log_names(const ReportData& r) {
  std::vector<std::string> names;
  for (const auto& l : r.logs) names.push_back(l.name);
  return names;
}

// Returns the first log of that name, or null. The pointer leads into r.logs, so it holds only
// while r lives and its logs are not changed.
const ReportLog* find_log(const ReportData& r, std::string_view name) {
  for (const auto& l : r.logs)
    if (l.name == name) return &l;
  return nullptr;
}

// The body as sent, laid out for reading; the Windows line depends on the
// machine that runs the test, so it is left out.
std::string golden_text(const ReportData& r) {
  nlohmann::json body = report_body(r);
  body["os"] = "(sistema)";
  return body.dump(2, ' ', false) + "\n";
}

// Compares with tests/report/golden/{name}; TAMBERLUNE_WRITE_GOLDEN=1 rewrites it.
void expect_golden(std::string_view name, const std::string& text) {
  fs::path path = fs::path(TAMBERLUNE_SOURCE_DIR) / "tests" / "report" / "golden" / name;
  // In rewrite mode the function returns before comparing, so such a run passes whatever the text
  // is.
  if (env_get("TAMBERLUNE_WRITE_GOLDEN") == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, test::read_all(path)) << "golden document " << name;
}

TEST(ReportDocument, WindowsVersionLine) {
  struct Case {
    const char *build, *display, *line;
  };
  // Build 22000 already reads as Windows 11, while 19045 still reads as 10. A build that gives no
  // number, whether empty or too big, leaves the 10 or 11 out but is still printed as given; a
  // leading plus sign is accepted.
  const std::array<Case, 7> cases{{
      {"22631", "23H2", "Windows 11 23H2 (build 22631, x86_64)"},
      {"22000", "21H2", "Windows 11 21H2 (build 22000, x86_64)"},
      {"19045", "", "Windows 10 (build 19045, x86_64)"},
      {"1", "x", "Windows 10 x (build 1, x86_64)"},
      {"", "23H2", "Windows 23H2 (build , x86_64)"},
      {"+19045", "22H2", "Windows 10 22H2 (build +19045, x86_64)"},
      {"99999999999", "", "Windows (build 99999999999, x86_64)"},  // past 32 bits
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(windows_version_line(c.build, c.display), c.line);
  }
  // The two blanks of the display text sit between two separating blanks, so four stand in a row.
  // One pass makes them two; repeated passes would leave one.
  EXPECT_EQ(windows_version_line("abc", "  "), "Windows  (build abc, x86_64)") << "one pass over double blanks";
}

// The machine's own line: the Windows build reads its version from the
// registry; elsewhere the system names itself (never an empty Windows build).
TEST(ReportDocument, TheOsLineNamesThisSystem) {
  const std::string line = current_os_line();
#ifdef _WIN32
  EXPECT_TRUE(line.starts_with("Windows")) << line;
#else
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_TRUE(line.starts_with(std::string(u.sysname) + " " + u.release + " (")) << line;
  EXPECT_TRUE(line.ends_with(std::string(u.machine) + ")")) << line;
  EXPECT_EQ(line.find("Windows"), std::string::npos) << line;
#endif
}

TEST(ReportDocument, EngineVersionText) {
  EngineInstall managed{"/d/engine/bin", "/d/engine", std::nullopt, true};
  EngineInstall own{"/e/bin", "/d/engine", std::nullopt, false};
  fs::path pack = "/d/packs/tamberlune-engine-1.4.2.tle";
  struct Case {
    const char* name;
    std::optional<EngineInstall> engine;
    std::optional<fs::path> package;
    const char* text;
  };
  // The version is what follows the last dash of the file name without its extension: a-b-2.0.tle
  // gives 2.0, and motor.tle, with no dash, gives motor. motor-.tle leaves nothing, which counts
  // as having no package. An engine in its own folder shows no version even with a package there.
  const std::array<Case, 8> cases{{
      {"managed with a package", managed, pack, "1.4.2"},
      {"managed without one", managed, std::nullopt, "montada (sem pacote)"},
      {"own folder", own, pack, "pasta própria"},
      {"none, package there", std::nullopt, pack, "1.4.2 (não montada)"},
      {"none at all", std::nullopt, std::nullopt, "nenhuma"},
      {"package name without a dash", std::nullopt, fs::path("/p/motor.tle"), "motor (não montada)"},
      {"package name ending in a dash", managed, fs::path("/p/motor-.tle"), "montada (sem pacote)"},
      {"a dot in the version", std::nullopt, fs::path("/p/a-b-2.0.tle"), "2.0 (não montada)"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine_version_text(c.engine, c.package), c.text);
  }
}

TEST_F(ReportTest, InstallId) {
  const std::string kept = "0123456789abcdef0123456789ABCDEF";
  write("install-id", kept + "\n");
  EXPECT_EQ(report_install_id(fixed_now()), kept);
  EXPECT_EQ(test::read_all(data / "install-id"), kept + "\n") << "a valid id is not rewritten";

  // One digit too few (31), the right length with a letter past f, and an empty file. Each is
  // replaced by a new id, written in lower case and without a line feed.
  for (const char* broken : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdeg", ""}) {
    SCOPED_TRACE(broken);
    write("install-id", broken);
    std::string id = report_install_id(fixed_now());
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    EXPECT_EQ(test::read_all(data / "install-id"), id);
    EXPECT_EQ(report_install_id(fixed_now()), id) << "the new id stays";
  }
  fs::remove(data / "install-id");
  std::string a = report_install_id(fixed_now());
  fs::remove(data / "install-id");
  EXPECT_NE(report_install_id(fixed_now()), a) << "new ids are random, not made of the time alone";
}

TEST(ReportDocument, SizeBudget) {
  // The size counts what the request carries: the texts as JSON strings.
  std::vector<ReportLog> logs{{"a", "x\"\\\n\t\x01é"}, {"bb", ""}};
  // The first text takes 19 bytes as JSON: two quotes, x, four two-byte escapes, six bytes for the
  // control character and two for é. With its name and the fixed 6 that makes 26; the empty second
  // log gives 2 + 2 + 6 = 10, so 36 in all.
  std::uint64_t wire = 0;
  for (const auto& l : logs) wire += nlohmann::json(l.text).dump().size() + l.name.size() + 6;
  EXPECT_EQ(report_logs_size(logs), wire);

  // 300,000 bytes of lines in three logs: halves of the longest go first.
  auto lines = [](int n, char c) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(99, c) + "\n";
    return s;
  };
  logs = {{"launcher", lines(1000, 'a')}, {"engine", lines(1000, 'b')}, {"console", lines(1000, 'c')}};
  std::vector<ReportLog> before = logs;
  trim_logs_to_budget(logs);
  EXPECT_LE(report_logs_size(logs), kReportLogsBudget);
  // One cut takes about half of a 100,000-byte log, some 50,000 bytes, so a result more than
  // 60,000 under the budget would mean one cut too many.
  EXPECT_GT(report_logs_size(logs), kReportLogsBudget - 60000) << "no more is cut than needed";
  for (std::size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE(logs[i].name);
    EXPECT_TRUE(before[i].text.ends_with(logs[i].text)) << "cut from the start";
    EXPECT_EQ(logs[i].text.size() % 100, 0u) << "at a line boundary";
  }
  // Of equal lengths the later log is cut first.
  EXPECT_LT(logs[2].text.size(), before[2].text.size());

  // A single line without a line feed goes whole; the log stays, empty.
  logs = {{"one", std::string(300000, 'z')}};
  trim_logs_to_budget(logs);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].text, "");
}

TEST_F(ReportTest, GoldenDocuments) {
  env.set("USER", "joaquim");
  write_report_tree();
  folders.game_build = "9.02.1";

  ReportData manual = build_report(kReportManual, folders, "Falhou: C:\\Users\\Maria Souza\\x.txt", fixed_now());
  // golden_text replaces the system line, so its value is checked here.
  EXPECT_EQ(manual.os, current_os_line());
  EXPECT_EQ(log_names(manual),
            (std::vector<std::string>{"launcher", "engine", "console", "engine-erro", "console-erro", "engine-anterior",
                                      "console-anterior", "controles", "crash", "crash-a-crash.txt",
                                      "crash-b-crash.txt", "bh-errors", "launcher-crash", "comunidade"}));
  expect_golden("manual.json", golden_text(manual));

  ReportData fresh = build_report(kReportAuto, folders, "o motor parou", fixed_now());
  expect_golden("auto.json", golden_text(fresh));
}

TEST_F(ReportTest, AutomaticReportsTakeTheFailedRunsLogs) {
  struct Case {
    std::chrono::seconds erro_age;
    std::vector<std::string> names;
  };
  // Somewhere between 23 and 25 hours the failed run becomes too old. The first case takes the
  // -erro logs in place of the current and previous ones; the second goes back to those. Neither
  // has the comunidade log or the cores that a manual report carries.
  const std::array<Case, 2> cases{{
      {23h, {"launcher", "engine-erro", "console-erro", "controles", "crash", "crash-a-crash.txt", "crash-b-crash.txt",
             "bh-errors", "launcher-crash"}},
      {25h, {"launcher", "engine", "console", "engine-anterior", "controles", "crash", "crash-a-crash.txt",
             "crash-b-crash.txt", "bh-errors", "launcher-crash"}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.erro_age.count());
    write_report_tree(c.erro_age);
    ReportData r = build_report(kReportAuto, folders, "", fixed_now());
    EXPECT_EQ(log_names(r), c.names);
    EXPECT_EQ(r.install_id, "0123456789abcdef0123456789ABCDEF");
    EXPECT_TRUE(r.cores.empty());
  }
}

TEST_F(ReportTest, LineLimitsPerKind) {
  std::string launcher, errors;
  for (int i = 0; i < 3000; ++i) launcher += fmt::format("{} linha {}\n", 1741430000 + i, i);
  for (int i = 0; i < 3000; ++i) errors += fmt::format("erro {}\n", i);
  write("launcher.log", launcher);
  write("engine/storage/bh-errors.txt", errors);
  struct Case {
    std::string_view kind;
    std::size_t launcher_lines, error_lines;
  };
  // Both files have 3000 lines, far above the limits: a manual report keeps 200 of each, an
  // automatic one 120 of the launcher log and 100 of the errors.
  for (Case c : {Case{kReportManual, 200, 200}, Case{kReportAuto, 120, 100}}) {
    SCOPED_TRACE(c.kind);
    ReportData r = build_report(c.kind, folders, "", fixed_now());
    ASSERT_TRUE(find_log(r, "launcher"));
    ASSERT_TRUE(find_log(r, "bh-errors"));
    EXPECT_EQ(split_lines(find_log(r, "launcher")->text).size(), c.launcher_lines);
    EXPECT_TRUE(find_log(r, "launcher")->text.ends_with("linha 2999"));
    EXPECT_EQ(split_lines(find_log(r, "bh-errors")->text).size(), c.error_lines);
  }
}

TEST_F(ReportTest, EngineLogsAndCrashFiles) {
  std::string boot;
  // Of these twenty lines the report keeps three: the boot-time lines go, and only the last three
  // frame lines (7, 8 and 9) stay.
  for (int i = 0; i < 10; ++i) boot += fmt::format("gpu at frame {}\nboot-time: {}\n", i, i);
  write("engine/logs/boot.txt", boot, 2h);
  write("engine/logs/console.txt", "boot-time: 1\nboot-time: 2\n", 2h);  // nothing left: not attached
  // c0 is dated at the fixed time itself and c4 four hours before; the report takes the newest
  // three, newest first.
  for (int i = 0; i < 5; ++i) write(fmt::format("engine/logs/crash/c{}.txt", i), fmt::format("crash {}\n", i), i * 1h);
  // 73 hours is past kRecentCrashSeconds, so neither this file nor crash-stack.txt below is
  // attached.
  write("engine/logs/crash/old.txt", "velho\n", 73h);
  write("engine/logs/crash-stack.txt", "stack velho\n", 73h);

  ReportData r = build_report(kReportManual, folders, "", fixed_now());
  EXPECT_EQ(log_names(r), (std::vector<std::string>{"engine", "crash-c0.txt", "crash-c1.txt", "crash-c2.txt"}));
  EXPECT_EQ(find_log(r, "engine")->text,
            "# arquivo de 2025-03-08 10:00:00 UTC\ngpu at frame 7\ngpu at frame 8\ngpu at frame 9");
  EXPECT_EQ(r.engine_version, "nenhuma");
  EXPECT_EQ(r.game_version, "?");
  EXPECT_EQ(r.install_id, "") << "manual reports carry no install id";
  EXPECT_FALSE(fs::exists(data / "install-id"));
}

TEST_F(ReportTest, EngineLogsFromBefore1970AreLeftOut) {
  if (test::on_windows()) GTEST_SKIP() << "Windows' C runtime reads no file time before 1970";
  write("engine/logs/boot.txt", "antes de 1970\n");
  // Replaces the time that write has just set, an hour before fixed_now, with one ten seconds
  // before the epoch.
  test::set_write_time(logs() / "boot.txt", std::chrono::time_point_cast<fs::file_time_type::duration>(
                                                std::chrono::file_clock::from_sys(SystemTime{} - 10s)));
  EXPECT_TRUE(build_report(kReportManual, folders, "", fixed_now()).logs.empty());
}

TEST_F(ReportTest, AnEmptyTreeGivesABareDocument) {
  ReportData r = build_report(kReportManual, folders, "", fixed_now());
  EXPECT_TRUE(r.logs.empty()) << "the launcher log is dropped when blank";
  EXPECT_EQ(r.kind, "manual");
  EXPECT_EQ(r.launcher_version, "1.0.18");
  EXPECT_EQ(r.description, "");
  EXPECT_FALSE(r.account);
  EXPECT_EQ(r.cores_desligadas, 0u);
}

}  // namespace
}  // namespace tl

/*
 * Checks the steps that turn log files into report text: splitting and joining lines, reading the
 * end of a log within its limits, filtering engine logs and judging a file's age. The tests with
 * files write them into the fixture's data folder, dated back from fixed_now, and pass that same
 * time as the current one, so the results do not depend on the clock.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "report/report_files.h"
#include "report_fixture.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using test::ReportTest;

std::string numbered_lines(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += fmt::format("linha {}\n", i);
  return out;
}

TEST(ReportLines, SplitAndJoin) {
  struct Case {
    const char* in;
    std::vector<std::string_view> lines;
  };
  // A line feed ends a line instead of starting a new one, so "a\n" is one line and "" is none,
  // while "\n\n" is two empty ones.
  const std::array<Case, 7> cases{{
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a\rb"}},  // a lone carriage return stays
      {"\n\n", {"", ""}},
      {"a\n\nb\r", {"a", "", "b\r"}},  // only a CR before a LF goes
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(split_lines(c.in), c.lines);
  }
  EXPECT_EQ(join_lines({"a", "", "b"}), "a\n\nb");
  EXPECT_EQ(keep_last_lines("1\n2\r\n3\n", 2), "2\n3");
  EXPECT_EQ(keep_last_lines("1\n2", 5), "1\n2");
}

TEST_F(ReportTest, LogTailKeepsItsLimits) {
  EXPECT_EQ(read_log_tail(data / "missing.log", 10), std::nullopt);
  EXPECT_EQ(read_log_tail(data.path(), 10), std::nullopt) << "a folder is no log";
  EXPECT_EQ(read_log_tail(write("blank.log", " \n\t\r\n\u00A0\n"), 10), std::nullopt);

  EXPECT_EQ(read_log_tail(write("short.log", numbered_lines(0, 3000)), 200), keep_last_lines(numbered_lines(2800, 3000), 200));

  // Only the last 81,920 bytes count: a cut inside "é" reads as U+FFFD.
  std::string accents;
  // The file has 81,923 bytes: 2, then 81,920 of "é", then "c". The last 81,920 begin at offset 3,
  // the second byte of the first "é". That one byte becomes the three of U+FFFD, hence the two
  // extra bytes allowed below.
  for (int i = 0; i < 40960; ++i) accents += "é";
  auto tail = read_log_tail(write("cut.log", "a\n" + accents + "c"), 10);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->substr(0, 5), "\uFFFD\u00E9");
  EXPECT_LE(tail->size(), 81920u + 2);

  // One long line stays whole; many lines lose whole first lines down to 40,960 bytes.
  std::string one(50000, 'z');
  EXPECT_EQ(read_log_tail(write("one.log", one), 10), one);
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += std::string(99, char('a' + i % 26)) + "\n";
  auto cut = read_log_tail(write("many.log", lines), 4000);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), 40960u);
  EXPECT_GT(cut->size(), 40960u - 100);
  EXPECT_EQ(cut->size() % 100, 99u) << "starts at a line";
  EXPECT_TRUE(lines.ends_with(*cut + "\n"));
}

TEST_F(ReportTest, ModifiedWithin) {
  struct Case {
    const char* name;
    std::chrono::seconds age;
    std::uint64_t limit;
    bool within;
  };
  const std::array<Case, 5> cases{{
      {"at the limit", 86400s, 86400, true},
      {"one second past", 86401s, 86400, false},
      {"fresh", 0s, 0, true},
      {"in the future", -5s, 86400, false},
      {"long ago", 73h, kRecentCrashSeconds, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = write("f.txt", "x", c.age);
    EXPECT_EQ(modified_within(p, c.limit, fixed_now()), c.within);
  }
  EXPECT_FALSE(modified_within(data / "missing", 86400, fixed_now()));
}

TEST(ReportLines, EngineLogFilter) {
  std::string text = "a\nboot-time: 12ms\ngpu at frame 1\nb\ngpu at frame 2\nx boot-time: y\ngpu at frame 3\n";
  // The numbers count lines from zero: 4 and 6 are the second and third frame lines. They choose
  // which frame lines stay; plain lines stay regardless.
  EXPECT_EQ(filter_engine_log_lines(text, {4, 6}),
            (std::vector<std::string_view>{"a", "b", "gpu at frame 2", "gpu at frame 3"}));
  EXPECT_EQ(filter_engine_log_lines(text, {1}), (std::vector<std::string_view>{"a", "b"}))
      << "a kept number on a boot-time line keeps nothing";
}

TEST_F(ReportTest, RecentCrashFiles) {
  write("crash/new.txt", "1", 1h);
  write("crash/old.txt", "2", 73h);
  write("crash/edge.txt", "3", std::chrono::seconds(kRecentCrashSeconds));
  write("crash/future.txt", "4", -1h);
  write("crash/sub/inner.txt", "5", 1h);
  std::filesystem::directory_iterator listing(data / "crash");
  std::vector<std::string> names;
  while (auto f = next_recent_crash_file(listing, fixed_now())) {
    names.push_back(f->path.filename().string());
    EXPECT_EQ(f->modified, *modification_time(f->path));
  }
  // A directory listing comes in no fixed order, so the names are sorted before comparing.
  // inner.txt is missing because subfolders are not entered.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"edge.txt", "new.txt"}));
}

}  // namespace
}  // namespace tl

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "platform/process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ProcessSpec helper(std::vector<std::string> args) {
  ProcessSpec req;
  req.program = TAMBERLUNE_TEST_HELPER;
  req.args = std::move(args);
  return req;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The helper copied under another file name, as the game or a stand-in.
fs::path helper_copy(const test::TempDir& dir, std::string_view name) {
  fs::path to = dir / name;
  fs::copy_file(TAMBERLUNE_TEST_HELPER, to);
  return to;
}

std::string unique_name(std::string_view stem) {
  return std::string(stem) + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".exe";
}

std::string flip_case(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// Polls a condition for at most `limit`; the answer at the end.
template <class F>
bool eventually(F cond, std::chrono::milliseconds limit = 10s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(Process, ExitCodesReadUnsigned) {
  // Linux keeps 8 bits of an exit code, Windows all 32: the read is unsigned
  // either way (255 is not -1, 0xC0000005 is not negative).
  const std::array<std::uint32_t, 8> codes{0, 1, 7, 255, 3010, 0x80000000u, 0xC0000005u, 0xFFFFFFFFu};
  for (std::uint32_t code : codes) {
    SCOPED_TRACE(code);
    auto r = run_and_capture(helper({"exit", std::to_string(code)}));
    ASSERT_TRUE(r) << r.error();
    std::uint32_t want = exit_code_bits() == 32 ? code : code & 0xFF;
    EXPECT_EQ(r->exit_code, want);
  }
}

TEST(Process, CrashGivesAnUnsignedCode) {
  auto r = run_and_capture(helper({"crash"}));
  ASSERT_TRUE(r);
  if (exit_code_bits() == 32) {  // STATUS_ACCESS_VIOLATION
    EXPECT_EQ(r->exit_code, 0xC0000005u);
  }
  else EXPECT_EQ(r->exit_code, 128u + 11u);                        // SIGSEGV
}

TEST(Process, EnvironmentPairsArriveInOrder) {
  test::EnvGuard g;
  g.set("TL_ENV_INHERITED", "old");
  g.set("TL_ENV_KEPT", "kept");
  auto req = helper({"envall"});
  req.env = {{"TL_ENV_Z", "1"}, {"TL_ENV_A", "2"},          {"TL_ENV_M", "3"},
              {"TL_ENV_INHERITED", "new"}, {"TL_ENV_A", "4"}, {"TL_ENV_EMPTY", ""}};
  auto r = run_and_capture(req);
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> ours;
  for (const auto& line : lines_of(r->out))
    if (line.starts_with("TL_ENV_")) ours.push_back(line);
  // Inherited variables first; each added pair after them in order, a later
  // pair of the same name replacing (and moving) the earlier one.
  const std::vector<std::string> want{"TL_ENV_KEPT=kept", "TL_ENV_Z=1",  "TL_ENV_M=3",
                                      "TL_ENV_INHERITED=new", "TL_ENV_A=4", "TL_ENV_EMPTY="};
  EXPECT_EQ(ours, want);
}

TEST(Process, ArgumentsArriveWhole) {
  const std::vector<std::string> args{"a b", "", "quo\"te", "end\\", "ação", "$HOME; echo x", "*"};
  std::vector<std::string> all{"args"};
  all.insert(all.end(), args.begin(), args.end());
  // "args" prints argv[0] and every argument; the helper then reads the rest
  // as actions and stops at the first unknown one. Only the output counts.
  auto r = run_and_capture(helper(all));
  ASSERT_TRUE(r);
  auto lines = lines_of(r->out);
  ASSERT_GE(lines.size(), args.size() + 2);
  std::vector<std::string> got(lines.begin() + 2, lines.begin() + 2 + long(args.size()));
  EXPECT_EQ(got, args);
}

TEST(Process, WorkingFolderAndStandardInput) {
  test::TempDir dir;
  fs::create_directory(dir / "pasta ç");
  auto req = helper({"cwd", "readline"});
  req.cwd = dir / "pasta ç";
  req.in = StreamTarget::pipe();
  req.out = StreamTarget::pipe();
  auto p = start_process(req);
  ASSERT_TRUE(p) << p.error();
  ASSERT_TRUE(p->stdin_pipe().write_all("olá\n"));
  p->stdin_pipe().close();
  auto out = p->stdout_pipe().read_to_end();
  ASSERT_TRUE(out);
  EXPECT_EQ(p->wait(), 0u);
  auto lines = lines_of(*out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(fs::equivalent(text_path(lines[0]).value(), dir / "pasta ç"), true);
  EXPECT_EQ(lines[1], "olá");
}

TEST(Process, WritingToAChildThatClosedItsInputFailsQuietly) {
  auto req = helper({"exit", "0"});
  req.in = StreamTarget::pipe();
  auto p = start_process(req);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->wait(), 0u);
  // No reader is left: an error, never a signal that ends the launcher.
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(p->stdin_pipe().write_all(big));
}

TEST(Process, OutputStreamsToOneFile) {
  // Both streams into one file must share it, not overwrite each other.
  const std::array<bool, 2> same_as_stdout{true, false};
  for (bool shared : same_as_stdout) {
    SCOPED_TRACE(shared);
    test::TempDir dir;
    fs::path log = dir / "console.txt";
    auto req = helper({"print", "primeira", "eprint", "segunda", "print", "terceira"});
    req.out = StreamTarget::to_file(log);
    req.err = shared ? StreamTarget::same_as_stdout() : StreamTarget::to_file(log);
    auto r = start_process(req);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->wait(), 0u);
    EXPECT_EQ(lines_of(test::read_all(log)), (std::vector<std::string>{"primeira", "segunda", "terceira"}));
  }
}

TEST(Process, FileTargetIsTruncatedAndNullIsSilent) {
  test::TempDir dir;
  fs::path log = dir.write("out.txt", "an older and much longer text\n");
  auto req = helper({"print", "novo"});
  req.out = StreamTarget::to_file(log);
  req.err = StreamTarget::null();
  req.in = StreamTarget::null();
  auto p = start_process(req);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait(), 0u);
  EXPECT_EQ(lines_of(test::read_all(log)), std::vector<std::string>{"novo"});

  auto quiet = helper({"print", "nada", "readline"});
  quiet.in = quiet.out = StreamTarget::null();
  quiet.console = ConsoleMode::Detached;
  auto q = start_process(quiet);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->wait(), 0u);  // readline met the end of the null input at once
}

TEST(Process, StartFailuresAreTexts) {
  test::TempDir dir;
  const std::array<fs::path, 3> programs{dir / "missing.exe", fs::path("tl-no-such-program-anywhere"), dir.path()};
  for (const auto& program : programs) {
    SCOPED_TRACE(path_text(program));
    ProcessSpec req;
    req.program = program;
    auto p = start_process(req);
    ASSERT_FALSE(p);
    EXPECT_FALSE(p.error().empty());
  }
  auto bad_cwd = helper({"exit", "0"});
  bad_cwd.cwd = dir / "no-such-folder";
  EXPECT_FALSE(start_process(bad_cwd));
}

TEST(Process, WaitWithLimitAndKill) {
  auto p = start_process(helper({"sleep", "30000"}));
  ASSERT_TRUE(p);
  auto early = p->wait_for(50ms);
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, std::nullopt);
  p->kill(1);
  auto code = p->wait_for(10s);
  ASSERT_TRUE(code);
  ASSERT_TRUE(code->has_value());
  EXPECT_EQ(**code, exit_code_bits() == 32 ? 1u : 128u + 9u);  // SIGKILL on Linux
  p->kill(1);  // already ended: nothing happens
  EXPECT_EQ(p->wait(), **code);
}

TEST(Process, RunningCheckByExecutableName) {
  test::TempDir dir;
  // The game's name with the case the snapshot must ignore, and a name of this
  // test alone for the check after the end (another suite may run a game copy).
  struct Case {
    std::string file;
    std::string asked;
  };
  const std::string own = unique_name("TlSonda");
  const std::array<Case, 2> cases{{{"Brawlhalla.exe", "brawlhalla.EXE"}, {own, flip_case(own)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path exe = helper_copy(dir, c.file);
    ProcessSpec req;
    req.program = exe;
    req.args = {"sleep", "30000"};
    auto p = start_process(req);
    ASSERT_TRUE(p) << p.error();
    EXPECT_TRUE(eventually([&] { return is_process_running(c.asked); }));
    EXPECT_FALSE(is_process_running(c.file + "x"));
    p->kill();
    ASSERT_TRUE(p->wait());
    EXPECT_TRUE(eventually([&] { return !is_process_running(c.asked); }));
  }
}

TEST(Process, KillOnCloseChildDiesWithItsParent) {
  struct Case {
    const char* name;
    const char* action;
    bool dies;
  };
  const std::array<Case, 2> cases{{
      {"kill-on-close group", "spawnkeep", true},
      {"plain child (control)", "spawn", false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string name = unique_name("TlNeto");
    fs::path grandchild = helper_copy(dir, name);
    // The grandchild waits for its release, so that the control outlives
    // its parent however slowly the parent is killed.
    const fs::path release = dir / "release";
    auto parent = start_process(helper({c.action, grandchild.string(), "waitfile", release.string(), "60000"}));
    ASSERT_TRUE(parent) << parent.error();
    ASSERT_TRUE(eventually([&] { return is_process_running(name); }));
    parent->kill();
    ASSERT_TRUE(parent->wait());
    if (c.dies) {
      // A generous limit: under a busy Wine the job ends its processes late.
      EXPECT_TRUE(eventually([&] { return !is_process_running(name); }, 60s));
    } else {
      EXPECT_TRUE(is_process_running(name));
    }
    std::ofstream(release).put('x');
    EXPECT_TRUE(eventually([&] { return !is_process_running(name); }, 60s));
  }
}

TEST(Process, KillOnCloseChildOutlivesTheThreadThatStartedIt) {
  // Workers are short-lived threads; the child must live until the launcher
  // ends, not until the thread that started it does.
  test::TempDir dir;
  const std::string name = unique_name("TlFilho");
  fs::path exe = helper_copy(dir, name);
  std::optional<Process> child;
  std::thread([&] {
    ProcessSpec req;
    req.program = exe;
    req.args = {"sleep", "30000"};
    req.kill_on_close = true;
    if (auto p = start_process(req)) child = std::move(*p);
  }).join();
  ASSERT_TRUE(child);
  ASSERT_TRUE(eventually([&] { return is_process_running(name); }));
  std::this_thread::sleep_for(300ms);
  auto still = child->wait_for(0ms);
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->has_value());
  child->kill();
  EXPECT_TRUE(child->wait());
}

TEST(Process, DroppedWhileRunningIsNotKilled) {
  test::TempDir dir;
  fs::path flag = dir / "done";
  {
    auto p = start_process(helper({"sleep", "200", "touch", path_text(flag)}));
    ASSERT_TRUE(p);
  }
  EXPECT_TRUE(eventually([&] { return fs::exists(flag); }));
}

TEST(Process, ConcurrentStartsKeepTheirPipesApart) {
  // A pipe made for one child must not leak into another started at the same
  // time, or its reader would wait for an end that never comes.
  std::vector<std::thread> threads;
  std::array<std::string, 8> outs;
  for (std::size_t i = 0; i < outs.size(); ++i) {
    threads.emplace_back([&, i] {
      auto req = helper({"print", std::to_string(i), "sleep", std::to_string(20 * i)});
      req.kill_on_close = i % 2 == 0;
      auto r = run_and_capture(req);
      outs[i] = r ? r->out : "error: " + r.error();
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < outs.size(); ++i) EXPECT_EQ(lines_of(outs[i]), std::vector<std::string>{std::to_string(i)});
}

}  // namespace
}  // namespace tl

/*
 * Runs a program to its end and collects its exit code, output and duration. Output goes to files
 * in a temporary folder rather than pipes, so a child that writes a lot never blocks on a full
 * pipe while the parent waits.
 */
#include "support/run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/temp_dir.h"

extern char** environ;

namespace tl::test {

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::filesystem::path& cwd) {
  TempDir io;
  std::string out_path = (io / "out").string(), err_path = (io / "err").string();

  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::string key = kv.substr(0, kv.find('='));
    bool replaced = false;
    for (const auto& [k, v] : env) replaced = replaced || k == key;
    // Inherited variables that env names are dropped here, so the child doesn't get two entries
    // for one key.
    if (!replaced) envs.push_back(kv);
  }
  for (const auto& [k, v] : env) {
    // This marker value removes a variable, whereas an empty string sets it to empty.
    if (v != "\x01unset") envs.push_back(k + "=" + v);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of envs, which must not change or grow until the spawn.
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_s{program.string()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added, so the redirections are opened before the folder changes.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());

  RunResult r;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by a signal gives -1. If the spawn fails, exit_code keeps its initial value.
    r.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  r.took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&fa);
  r.out = read_all(out_path);
  r.err = read_all(err_path);
  return r;
}

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

}  // namespace tl::test

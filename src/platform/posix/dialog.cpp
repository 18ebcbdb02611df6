#include "platform/dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>


extern char** environ;

namespace tl {

namespace {
// Runs zenity with these arguments; the path it prints, none when it is
// missing, cancelled (exit 1) or prints nothing.
std::optional<std::filesystem::path> run_zenity(std::vector<std::string> args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  args.insert(args.begin(), "zenity");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }

  std::string chosen;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    chosen.append(buf, size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // zenity prints the path and a line feed, and exits 1 when cancelled.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (chosen.empty()) return std::nullopt;
  return std::filesystem::path(chosen);  // the name's own bytes, as the system gave them to zenity
}
}  // namespace

std::optional<std::filesystem::path> pick_folder(std::string_view title) {
  return run_zenity({"--file-selection", "--directory", "--title=" + std::string(title)});
}

std::optional<std::filesystem::path> pick_file(std::string_view filter_name,
                                               const std::vector<std::string>& extensions) {
  // zenity's filter: "name | pattern pattern ...".
  std::string filter = "--file-filter=" + std::string(filter_name) + " |";
  for (const auto& e : extensions) filter += " *." + e;
  return run_zenity({"--file-selection", filter});
}

}  // namespace tl

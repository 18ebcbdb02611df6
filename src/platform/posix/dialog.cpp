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
struct Ran {
  bool found = false;  // the program exists and started
  std::optional<std::filesystem::path> chosen;
};

// Runs a dialog program with these arguments; the path it prints, none when
// cancelled (exit 1) or when it prints nothing.
Ran run_dialog(const std::string& program, std::vector<std::string> args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {true, std::nullopt};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return {false, std::nullopt};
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
  // Both print the path and a line feed, and exit 1 when cancelled.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {true, std::nullopt};
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (chosen.empty()) return {true, std::nullopt};
  return {true, std::filesystem::path(chosen)};  // the name's own bytes, as the system gave them
}

// GNOME's zenity first, then KDE's kdialog: one of them is on most desktops.
Picked first_dialog(const std::vector<std::string>& zenity, const std::vector<std::string>& kdialog) {
  if (Ran r = run_dialog("zenity", zenity); r.found) return r.chosen;
  if (Ran r = run_dialog("kdialog", kdialog); r.found) return r.chosen;
  return fail(std::string(kNoFolderPicker));
}
}  // namespace

Picked pick_folder(std::string_view title) {
  return first_dialog({"--file-selection", "--directory", "--title=" + std::string(title)},
                      {"--title", std::string(title), "--getexistingdirectory", "."});
}

Picked pick_file(std::string_view filter_name, const std::vector<std::string>& extensions) {
  // zenity's filter: "name | pattern pattern ..."; kdialog's: "pattern pattern|name".
  std::string patterns;
  for (const auto& e : extensions) patterns += (patterns.empty() ? "*." : " *.") + e;
  return first_dialog({"--file-selection", "--file-filter=" + std::string(filter_name) + " | " + patterns},
                      {"--getopenfilename", ".", patterns + "|" + std::string(filter_name)});
}

}  // namespace tl

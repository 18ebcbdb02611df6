/*
 * Checks, outside Windows, that opening links and folders, notifying and copying a file to the
 * clipboard start the right desktop tool with the right arguments. Scripts in a temporary folder
 * replace the tools; each records what it received, and the tests read those records back. Which
 * tools exist, their exit codes and the display variables together decide the path taken.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/paths.h"
#include "platform/shell.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A PATH holding only stand-ins for the desktop tools: each records its
// arguments (one a line) and its standard input, then exits with its code.
class DesktopTools {
public:
  DesktopTools() {
    guard_.set("PATH", (dir_ / "bin").string());
    // The machine's own display must not influence the choice of tool; a test sets the ones it
    // needs.
    guard_.unset("WAYLAND_DISPLAY").unset("DISPLAY");
  }
  void add(const std::string& tool, int exit_code = 0) {
    fs::path script = dir_.write("bin/" + tool,
                                 "#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > \"" + record(tool, "args").string() + ".part\"\n"
                                 "/bin/cat > \"" + record(tool, "stdin").string() + "\"\n"
                                 "/bin/mv \"" + record(tool, "args").string() + ".part\" \"" +
                                     record(tool, "args").string() + "\"\n"
                                 "exit " + std::to_string(exit_code) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  fs::path record(const std::string& tool, const char* what) const { return dir_ / (tool + "." + what); }
  // The recorded arguments, waiting a little for tools that are not waited for.
  std::string args(const std::string& tool) const {
    // Waits at most 250 × 20 ms = 5 s. A record from an earlier run of the same tool ends the wait
    // at once, so this suits a tool's first run.
    for (int i = 0; i < 250 && !fs::exists(record(tool, "args")); ++i) std::this_thread::sleep_for(20ms);
    return test::read_all(record(tool, "args"));
  }
  test::EnvGuard& env() { return guard_; }
  const test::TempDir& dir() const { return dir_; }

private:
  // Declared before guard_, so it is destroyed after it: the folder PATH names outlasts the guard.
  test::TempDir dir_;
  test::EnvGuard guard_;
};

TEST(ShellOpen, StartsXdgOpenWithoutAShell) {
  DesktopTools tools;
  tools.add("xdg-open");
  // A shell would split this at "&" and ";" and run the touch, leaving the file checked below.
  const std::string target = "https://example.invalid/privacidade?a=1&b=2; touch " +
                             (tools.dir() / "pwned").string();
  ASSERT_TRUE(shell_open(target));
  EXPECT_EQ(tools.args("xdg-open"), target + "\n");  // one argument, taken literally
  EXPECT_FALSE(fs::exists(tools.dir() / "pwned"));
}

TEST(ShellOpen, NoHandlerIsTheFixedText) {
  DesktopTools tools;
  auto r = shell_open("uplay://launch/635/0");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Não consegui abrir o Ubisoft Connect.");
}

TEST(OpenInExplorer, HandsThePathOver) {
  DesktopTools tools;
  open_in_explorer("/tmp/pasta com espaço");  // no handler: ignored
  tools.add("xdg-open");
  open_in_explorer("/tmp/pasta com espaço");
  EXPECT_EQ(tools.args("xdg-open"), "/tmp/pasta com espaço\n");
}

TEST(Notification, GoesToNotifySend) {
  DesktopTools tools;
  tools.add("notify-send");
  // The title starts with a dash, so "--" must come before it or it would be read as an option.
  show_balloon_notification("-Engine do Tamberlune pronta", "Já dá pra jogar. It's \"ok\"");
  EXPECT_EQ(tools.args("notify-send"),
            "--expire-time=10000\n--\n-Engine do Tamberlune pronta\nJá dá pra jogar. It's \"ok\"\n");
}

TEST(Clipboard, PicksTheDesktopsTool) {
  struct Case {
    const char* name;
    bool wayland, x11;
    int wl_code;        // exit code of the wl-copy stand-in
    bool have_xclip;
    const char* used;   // the tool that got the file, or "" for the failure
  };
  // wl-copy is present in every case and only its exit code varies. xclip needs DISPLAY: in the
  // last case it is installed, yet the copy fails because only Wayland is set.
  const std::array<Case, 6> cases{{
      {"wayland", true, true, 0, true, "wl-copy"},
      {"x11", false, true, 0, true, "xclip"},
      {"wl-copy fails: xclip", true, true, 1, true, "xclip"},
      {"no display", false, false, 0, true, ""},
      {"no tool", false, true, 0, false, ""},
      {"wayland only, tool fails", true, false, 1, true, ""},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DesktopTools tools;
    tools.add("wl-copy", c.wl_code);
    if (c.have_xclip) tools.add("xclip");
    if (c.wayland) tools.env().set("WAYLAND_DISPLAY", "wayland-0");
    if (c.x11) tools.env().set("DISPLAY", ":99");
    fs::path clip = tools.dir().write("clips/Meu clipe #1 ç.mp4", "video");
    auto r = copy_file_to_clipboard(clip);
    if (std::string(c.used).empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Não deu para copiar o arquivo.");
      continue;
    }
    ASSERT_TRUE(r);
    // Bytes are escaped one by one: space is %20, # is %23 and ç, two bytes in UTF-8, is %C3%A7.
    // Slashes stay, and the line ends in CRLF as a URI list requires.
    std::string uri = "file://" + (tools.dir() / "clips").string() + "/Meu%20clipe%20%231%20%C3%A7.mp4\r\n";
    // Read without polling, so the tool must have finished when the copy returns.
    EXPECT_EQ(test::read_all(tools.record(c.used, "stdin")), uri);
    std::string want_args = std::string(c.used) == "xclip" ? "-selection\nclipboard\n-t\ntext/uri-list\n-i\n"
                                                           : "--type\ntext/uri-list\n";
    EXPECT_EQ(tools.args(c.used), want_args);
  }
}
#endif

}  // namespace
}  // namespace tl

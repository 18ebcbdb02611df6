#include "platform/shell.h"

#include <fmt/format.h>

#include <string>

#include "platform/env.h"
#include "platform/process.h"

namespace tl {

namespace {

// Started straight from its argument list (never through a shell), detached,
// with no standard streams; a dropped Process is reaped in the background.
bool start_detached(std::string program, std::vector<std::string> args) {
  ProcessSpec req;
  req.program = std::move(program);
  req.args = std::move(args);
  req.in = req.out = req.err = StreamTarget::null();
  req.console = ConsoleMode::Detached;
  return start_process(req).has_value();
}

std::string file_uri(const std::filesystem::path& file) {
  std::string out = "file://";
  for (unsigned char c : std::filesystem::absolute(file).string()) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) out += char(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

bool has_value(const char* name) {
  auto v = env_get(name);
  return v && !v->empty();
}

// Feeds text to the tool's standard input and waits for it (it forks itself
// into the background to serve the clipboard).
bool feed_tool(const char* program, std::vector<std::string> args, std::string_view text) {
  ProcessSpec req;
  req.program = program;
  req.args = std::move(args);
  req.in = StreamTarget::pipe();
  req.out = req.err = StreamTarget::null();
  auto p = start_process(req);
  if (!p) return false;
  bool wrote = p->stdin_pipe().write_all(text).has_value();
  p->stdin_pipe().close();
  auto code = p->wait();
  return wrote && code && *code == 0;
}

}  // namespace

Status shell_open(std::string_view target) {
  if (!start_detached("xdg-open", {std::string(target)})) return fail(std::string(kShellOpenFailed));
  return {};
}

void open_in_explorer(std::string_view path) { start_detached("xdg-open", {std::string(path)}); }

void show_balloon_notification(std::string_view title, std::string_view text) {
  start_detached("notify-send", {"--expire-time=10000", "--", std::string(title), std::string(text)});
}

Status copy_file_to_clipboard(const std::filesystem::path& file) {
  std::string list = file_uri(file) + "\r\n";  // text/uri-list lines end in CR LF
  if (has_value("WAYLAND_DISPLAY") && feed_tool("wl-copy", {"--type", "text/uri-list"}, list)) return {};
  if (has_value("DISPLAY") && feed_tool("xclip", {"-selection", "clipboard", "-t", "text/uri-list", "-i"}, list))
    return {};
  return fail(std::string(kClipboardCopyFailed));
}

}  // namespace tl

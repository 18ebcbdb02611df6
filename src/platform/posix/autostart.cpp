// Implemented: the XDG autostart entry, written through a temp file; the
// Exec line quotes the path by the desktop-entry rules, so no character of
// the path can add arguments or field codes.
#include "platform/autostart.h"

#include <fmt/format.h>

#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "platform/file_io.h"
#include "platform/system.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kEntryFileMax = 64u * 1024u;  // our own autostart entry is a few lines

std::optional<fs::path> entry_path() {
  auto config = roaming_app_data();
  if (!config) return std::nullopt;
  return *config / "autostart" / "tamberlune.desktop";
}

// One quoted argument of an Exec key: the quoting rule's backslash escapes,
// then the string rule's (each backslash doubled again), and "%" doubled.
std::optional<std::string> exec_argument(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;  // would end or break the line
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    else if (c == '\\') out += "\\\\\\";
    else if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::optional<std::string> entry_text(const fs::path& exe) {
  auto arg = exec_argument(path_text(exe));
  if (!arg) return std::nullopt;
  return fmt::format("[Desktop Entry]\nType=Application\nName=Tamberlune\nExec={}\nTerminal=false\n"
                     "X-GNOME-Autostart-enabled=true\n",
                     *arg);
}

}  // namespace

Status register_start_with_system(const fs::path& exe) {
  auto path = entry_path();
  auto text = entry_text(exe);
  if (!path || !text) return fail(fmt::format(fmt::runtime(kAutostartWriteFailed), "caminho inválido"));
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(fmt::format(fmt::runtime(kAutostartWriteFailed), file_error_text(ec)));
  if (auto st = write_file_atomic(*path, *text); !st)
    return fail(fmt::format(fmt::runtime(kAutostartWriteFailed), st.error()));
  return {};
}

Status unregister_start_with_system() {
  auto path = entry_path();
  if (!path) return {};
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec) return fail(fmt::format(fmt::runtime(kAutostartRemoveFailed), file_error_text(ec)));
  return {};
}

bool start_with_system_registered(const fs::path& exe) {
  auto path = entry_path();
  auto text = entry_text(exe);
  if (!path || !text) return false;
  auto now = read_file(*path, kEntryFileMax);
  return now && *now == *text;
}

}  // namespace tl

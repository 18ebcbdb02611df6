/*
 * Turns failures that no caller can handle into a crash report and the end of the process.
 * Uncaught exceptions and fatal() go through write_crash_file, which may allocate and take a
 * backtrace; fatal signals go through on_signal, which works from fixed buffers. Both claim
 * g_in_hook first, so the path that arrives first writes the report. Exit tracking lets fatal()
 * tell a real failure from a worker caught in shutdown.
 */
#include "core/crash.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/fatal.h"
#include "core/folders.h"
#include "core/paths.h"
#include "platform/crash_signals.h"
#include "platform/system.h"

namespace tl {

namespace {
std::atomic<bool> g_installed{false};
// Set by the first report and not cleared, so a later signal or terminate adds nothing.
std::atomic<bool> g_in_hook{false};
std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
  std::string description = "exceção não tratada (std::terminate):\n";
  if (auto ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (const std::exception& e) {
      description += e.what();
    } catch (...) {
      description += "exceção desconhecida";
    }
  } else {
    description += "std::terminate chamado sem exceção";
  }
  write_crash_file(description);
  if (g_previous_terminate) g_previous_terminate();
  // A terminate handler must not return, even when the previous one did.
  std::abort();
}

// Fixed at install: the signal path must not allocate to find it.
char g_signal_path[4096];

// Appends s at index at and returns the new end, so calls chain. One byte is kept for the
// terminator: with cap 4, "abcd" from 0 stores "abc" and returns 3.
size_t put(char* buf, size_t at, size_t cap, std::string_view s) {
  for (char c : s) {
    if (at + 1 >= cap) break;
    buf[at++] = c;
  }
  buf[at] = '\0';
  return at;
}

void on_signal(const char* description) {
  // A fatal signal may come from a broken heap: nothing here allocates.
  if (g_in_hook.exchange(true) || g_signal_path[0] == '\0') return;
  // Filled from the back: 507 is stored as 7, 0, 5, and digits + d then points at "507". The
  // do-while still gives "0" for zero.
  char digits[24];
  size_t d = sizeof digits;
  digits[--d] = '\0';
  unsigned long long secs = unix_seconds_now();
  do {
    digits[--d] = char('0' + secs % 10);
    secs /= 10;
  } while (secs > 0);
  // The first line of crash_text(), built in place.
  char head[1024];
  size_t at = put(head, 0, sizeof head, digits + d);
  at = put(head, at, sizeof head, " launcher 1.0.18 travou: ");
  at = put(head, at, sizeof head, description);
  put(head, at, sizeof head, "\n");
  write_fatal_report(g_signal_path, head);
}
}  // namespace

std::string crash_text(unsigned long long seconds, std::string_view description, std::string_view backtrace) {
  return fmt::format("{} launcher 1.0.18 travou: {}\n{}", seconds, description, backtrace);
}

void write_crash_file(std::string_view description) {
  // A crash inside the hook (or two threads failing at once) writes one file.
  if (g_in_hook.exchange(true)) return;
  std::string trace = capture_backtrace();
  std::error_code ec;
  auto dir = data_dir();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  std::ofstream out(launcher_crash_path(), std::ios::binary | std::ios::trunc);
  if (out) {
    std::string text = crash_text(unix_seconds_now(), description, trace);
    out.write(text.data(), std::streamsize(text.size()));
  }
}

void install_crash_hook() {
  // A second run would save on_terminate as its own predecessor and recurse.
  if (g_installed.exchange(true)) return;
  std::string path = path_text(launcher_crash_path());
  // A longer path leaves g_signal_path empty, and on_signal then writes nothing.
  if (path.size() < sizeof g_signal_path) std::memcpy(g_signal_path, path.c_str(), path.size() + 1);
  g_previous_terminate = std::set_terminate(on_terminate);
  install_fatal_signal_handlers(on_signal);
}

bool crash_hook_installed() { return g_installed.load(); }

namespace {
std::atomic<bool> g_ending{false};
std::atomic<std::thread::id> g_ending_thread{};

void on_program_end() {
  // Id before flag: a thread that sees g_ending set must also see which thread runs the exit
  // handlers.
  g_ending_thread.store(std::this_thread::get_id());
  g_ending.store(true);
}
}  // namespace

void watch_program_end() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(on_program_end); });
}

void fatal(std::string_view message, std::source_location where) {
  // The thread running the exit handlers is not parked here, as waiting would hang the exit.
  if (g_ending.load() && std::this_thread::get_id() != g_ending_thread.load()) {
    // The exit handlers end the process in a moment; this worker waits for that.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  std::string description =
      fmt::format("falha em {}:{}:{}:\n{}", where.file_name(), where.line(), where.column(), message);
  if (crash_hook_installed()) write_crash_file(description);
  std::fprintf(stderr, "%s\n", description.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tl

#include "core/crash.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

#include "core/fatal.h"
#include "core/folders.h"
#include "platform/crash_signals.h"
#include "platform/system.h"

namespace tl {

namespace {
std::atomic<bool> g_installed{false};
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
  std::abort();
}

void on_signal(const char* description) { write_crash_file(description); }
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
  if (g_installed.exchange(true)) return;
  g_previous_terminate = std::set_terminate(on_terminate);
  install_fatal_signal_handlers(on_signal);
}

bool crash_hook_installed() { return g_installed.load(); }

void fatal(std::string_view message, std::source_location where) {
  std::string description =
      fmt::format("falha em {}:{}:{}:\n{}", where.file_name(), where.line(), where.column(), message);
  if (crash_hook_installed()) write_crash_file(description);
  std::fprintf(stderr, "%s\n", description.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tl

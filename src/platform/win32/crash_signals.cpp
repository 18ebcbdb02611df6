#include "platform/crash_signals.h"

#include <windows.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace tl {

namespace {
FatalSignalFn g_on_fatal = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

// libgcc raises this for every C++ throw; one that no handler catches comes
// here first, and the C runtime's own filter lets it go on to std::terminate,
// whose hook words it with the exception's message.
constexpr DWORD kGccThrow = 0x20474343;

LONG WINAPI filter(EXCEPTION_POINTERS* info) {
  if (info && info->ExceptionRecord && info->ExceptionRecord->ExceptionCode == kGccThrow)
    return g_previous_filter ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
  const char* text = "exceção do sistema:\nexceção estruturada não tratada";
  if (info && info->ExceptionRecord) {
    switch (info->ExceptionRecord->ExceptionCode) {
      case EXCEPTION_ACCESS_VIOLATION: text = "exceção 0xC0000005:\nacesso inválido à memória"; break;
      case EXCEPTION_STACK_OVERFLOW: text = "exceção 0xC00000FD:\nestouro de pilha"; break;
      case EXCEPTION_INT_DIVIDE_BY_ZERO: text = "exceção 0xC0000094:\ndivisão por zero"; break;
      case EXCEPTION_ILLEGAL_INSTRUCTION: text = "exceção 0xC000001D:\ninstrução ilegal"; break;
    }
  }
  if (g_on_fatal) g_on_fatal(text);
  return g_previous_filter ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
  if (g_on_fatal) g_on_fatal("sinal SIGABRT:\nprocesso abortado");
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}
}  // namespace

void write_fatal_report(const char* path, const char* head) {
  // The exception filter runs in ordinary thread context: the plain way serves.
  std::filesystem::path p(widen(path));
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return;
  std::string text = std::string(head) + capture_backtrace();
  out.write(text.data(), std::streamsize(text.size()));
}

void guard_fatal_handler_stack() {
  // What the filter needs after a stack overflow: the file, the folder and
  // the backtrace's symbol look-ups.
  ULONG bytes = 64 * 1024;
  SetThreadStackGuarantee(&bytes);
}

void install_fatal_signal_handlers(FatalSignalFn on_fatal) {
  g_on_fatal = on_fatal;
  guard_fatal_handler_stack();
  g_previous_filter = SetUnhandledExceptionFilter(filter);
  signal(SIGABRT, on_abort);
}

}  // namespace tl

#include "platform/crash_signals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tl {

namespace {
FatalSignalFn g_on_fatal = nullptr;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

const char* describe(int sig) {
  switch (sig) {
    case SIGSEGV: return "sinal SIGSEGV (acesso inválido à memória):\nfalha de segmentação";
    case SIGBUS: return "sinal SIGBUS:\nerro de barramento";
    case SIGFPE: return "sinal SIGFPE:\nerro aritmético";
    case SIGILL: return "sinal SIGILL:\ninstrução ilegal";
    case SIGABRT: return "sinal SIGABRT:\nprocesso abortado";
  }
  return "sinal fatal:\ndesconhecido";
}

void handler(int sig) {
  if (g_on_fatal) g_on_fatal(describe(sig));
  // Run what was installed before (usually the default: die with the signal).
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);
}

// The handler's own stack: an overflow leaves none on the thread's stack.
// The handler formats on the stack and unwinds it, which takes a few pages.
constexpr size_t kHandlerStackBytes = 128 * 1024;

// One alternate stack per thread, given back when the thread ends.
struct AltStack {
  void* base = nullptr;
  ~AltStack() {
    if (!base) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(base, kHandlerStackBytes);
  }
};
thread_local AltStack t_alt_stack;

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}
}  // namespace

void write_fatal_report(const char* path, const char* head) {
  // Only async-signal-safe calls from here on: the heap may be what broke.
  char dir[4096];
  size_t len = std::strlen(path);
  if (len >= sizeof dir) return;
  std::memcpy(dir, path, len + 1);
  char* slash = std::strrchr(dir, '/');
  if (slash && slash != dir) {
    *slash = '\0';
    // Every missing folder of the parent, outermost first.
    for (char* p = dir + 1; *p; ++p) {
      if (*p != '/') continue;
      *p = '\0';
      ::mkdir(dir, 0777);
      *p = '/';
    }
    ::mkdir(dir, 0777);
  }
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, head, std::strlen(head));
  void* frames[64];
  int n = ::backtrace(frames, 64);
  for (int i = 0; i < n; ++i) {
    // The same "{:4}: " numbering as capture_backtrace().
    char num[8] = "    : ";
    for (int v = i, at = 3; at >= 0; --at, v /= 10) {
      num[at] = char('0' + v % 10);
      if (v < 10) break;
    }
    write_all(fd, num, 6);
    ::backtrace_symbols_fd(&frames[i], 1, fd);
  }
  ::close(fd);
}

void guard_fatal_handler_stack() {
  if (t_alt_stack.base) return;
  void* base = mmap(nullptr, kHandlerStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;
  stack_t st{};
  st.ss_sp = base;
  st.ss_size = kHandlerStackBytes;
  if (sigaltstack(&st, nullptr) != 0) {
    munmap(base, kHandlerStackBytes);
    return;
  }
  t_alt_stack.base = base;
}

void install_fatal_signal_handlers(FatalSignalFn on_fatal) {
  g_on_fatal = on_fatal;
  guard_fatal_handler_stack();
  // The first backtrace() loads the unwinder, which allocates: do it now.
  void* warm[1];
  ::backtrace(warm, 1);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER | SA_ONSTACK;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
}

}  // namespace tl

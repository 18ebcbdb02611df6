#include "platform/crash_signals.h"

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
}  // namespace

void install_fatal_signal_handlers(FatalSignalFn on_fatal) {
  g_on_fatal = on_fatal;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
}

}  // namespace tl

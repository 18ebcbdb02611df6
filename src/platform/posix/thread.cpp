#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/crash_signals.h"

namespace tl {

namespace {
// glibc carves a thread's static TLS out of its stack, and ThreadSanitizer's
// runtime keeps about 0.8 MiB there: give it room so the worker keeps 2 MiB.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned long kStackExtraBytes = 1024u * 1024u;
#else
constexpr unsigned long kStackExtraBytes = 0;
#endif

struct Start {
  std::function<void()> fn;
  std::string name;
};

void* run(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  }
  guard_fatal_handler_stack();
  start->fn();
  return nullptr;
}
}  // namespace

bool spawn_worker(std::function<void()> fn, const char* name) {
  auto start = std::make_unique<Start>(Start{std::move(fn), name ? name : ""});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWorkerStackBytes + kStackExtraBytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, run, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  start.release();
  return true;
}

void set_current_thread_below_normal() {
  // Per-thread nice value: Linux applies setpriority to the calling thread id.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
}

}  // namespace tl

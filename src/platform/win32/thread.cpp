/*
 * Starts detached worker threads and lowers the calling thread's priority. The work and its name
 * travel to the new thread in a heap object, which that thread owns and frees once the work
 * returns.
 */
#include "platform/thread.h"

#include <process.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/crash_signals.h"

#include "platform/win32/wide.h"

namespace tl {

namespace {
struct Start {
  std::function<void()> fn;
  std::string name;
};

unsigned __stdcall run(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) {
    using SetDesc = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up at run time because older Windows versions lack this function; the thread then
    // stays unnamed.
    auto set_desc = reinterpret_cast<SetDesc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_desc) set_desc(GetCurrentThread(), widen(start->name).c_str());
  }
  guard_fatal_handler_stack();
  start->fn();
  return 0;
}
}  // namespace

bool spawn_worker(std::function<void()> fn, const char* name) {
  auto start = std::make_unique<Start>(Start{std::move(fn), name ? name : ""});
  // The flag makes the stack size a reservation of address space rather than memory committed up
  // front.
  uintptr_t h = _beginthreadex(nullptr, kWorkerStackBytes, run, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) return false;
  // Ownership passes only once the thread exists; on failure the unique_ptr still frees the
  // object. Closing the handle doesn't stop the thread, it only gives up waiting on it.
  start.release();
  CloseHandle(reinterpret_cast<HANDLE>(h));
  return true;
}

void set_current_thread_below_normal() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace tl

#pragma once
// Fatal signals (Linux) and unhandled structured exceptions (Windows) call
// on_fatal with a description, then the previous behaviour runs (the process dies).

namespace tl {

using FatalSignalFn = void (*)(const char* description);
// Also guards the calling thread's handler stack (below).
void install_fatal_signal_handlers(FatalSignalFn on_fatal);

// Keeps room for the fatal handler on the calling thread, so that a stack
// overflow still leaves its record: an alternate signal stack on Linux, a
// stack guarantee on Windows. Workers of spawn_worker call it themselves.
void guard_fatal_handler_stack();

// Writes head, then the calling thread's backtrace (one numbered frame a line)
// to path (UTF-8), creating its folder. On Linux it allocates nothing, so a
// fatal-signal handler may call it once install_fatal_signal_handlers ran.
void write_fatal_report(const char* path, const char* head);

}  // namespace tl

#pragma once
// Fatal signals (Linux) and unhandled structured exceptions (Windows) call
// on_fatal with a description, then the previous behaviour runs (the process dies).

namespace tl {

using FatalSignalFn = void (*)(const char* description);
void install_fatal_signal_handlers(FatalSignalFn on_fatal);

}  // namespace tl

/*
 * Returns exit code 0 at once, ignoring the start time.
 */
#include "app/window.h"

namespace tl {

int run_window(std::chrono::steady_clock::time_point) { return 0; }

}  // namespace tl

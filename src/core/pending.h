#pragma once
// Background loads whose results the window is about to show (a list, a
// detail, a preview, the play hours). The frame counts as settled for the
// test hooks only when none runs. A load holds its handle from the moment it
// is started on the window thread until its worker is done with it.
#include <cstdint>
#include <memory>

namespace tl {

using PendingLoad = std::shared_ptr<const void>;

// A handle that counts as one running load until its last copy is gone.
PendingLoad hold_pending_load();
std::uint32_t pending_loads();  // any thread

}  // namespace tl

#include "platform/desktop.h"

namespace tl {

// The Linux desktops have no one setting for this; the window animates.
bool client_area_animation_off() { return false; }

}  // namespace tl

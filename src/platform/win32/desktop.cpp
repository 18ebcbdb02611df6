#include "platform/desktop.h"

#include <windows.h>

namespace tl {

bool client_area_animation_off() {
  BOOL on = TRUE;  // a call that fails leaves the answer "on"
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return false;
  return !on;
}

}  // namespace tl

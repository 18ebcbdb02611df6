#pragma once
// The player's words for a system error number: Portuguese for the errors a
// player meets, a general phrase with the error's name for the rest. The
// system's own texts (strerror) are English whatever the desktop's language.
#include <string>

namespace tl {

std::string errno_text(int e);

}  // namespace tl

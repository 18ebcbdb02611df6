#pragma once
// The system's text for a Win32 error code, as UTF-8, with the code after it.
#include <string>

namespace tl {

std::string win32_error_text(unsigned long code);

}  // namespace tl

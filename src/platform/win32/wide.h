#pragma once
// UTF-8 <-> UTF-16 for the Win32 calls. Invalid input is replaced, never dropped.
#include <string>
#include <string_view>

namespace tl {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace tl

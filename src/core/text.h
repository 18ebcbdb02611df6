#pragma once
// Small text helpers shared by the readers of our own and outside files.
#include <string>
#include <string_view>

namespace tl {

// Without ASCII white space (blank, tab, CR, LF, VT, FF) at both ends.
std::string_view trim_blank(std::string_view s);

}  // namespace tl

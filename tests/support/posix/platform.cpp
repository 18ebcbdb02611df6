#include "support/platform.h"

namespace tl::test {

bool on_windows() { return false; }
bool under_wine() { return false; }
std::errc folder_as_file_error() { return std::errc::is_a_directory; }

}  // namespace tl::test

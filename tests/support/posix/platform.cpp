#include "support/platform.h"

#include <cerrno>
#include <cstring>

namespace tl::test {

bool on_windows() { return false; }
bool under_wine() { return false; }
std::errc folder_as_file_error() { return std::errc::is_a_directory; }
void set_write_time(const std::filesystem::path& p, std::filesystem::file_time_type t) {
  std::filesystem::last_write_time(p, t);
}
std::string missing_file_text() { return std::make_error_code(std::errc::no_such_file_or_directory).message(); }

std::string missing_folder_text() { return std::strerror(ENOENT); }
std::string folder_as_file_text() { return std::strerror(EISDIR); }

}  // namespace tl::test

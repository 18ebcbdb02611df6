/*
 * Writes a whole file in place, stopping at the first error; success includes sync and close.
 */
#include "platform/file_io.h"

namespace tl {

std::error_code write_file_synced(const std::filesystem::path& p, std::string_view bytes) {
  auto file = open_file_writer(p);
  if (!file) return file.error();
  if (auto ec = file->write(bytes)) return ec;
  if (auto ec = file->sync()) return ec;
  return file->close();
}

}  // namespace tl

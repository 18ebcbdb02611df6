#pragma once
// Builds tar archives and gzip members for tests, including hostile ones.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl::test {

class TarWriter {
public:
  // A regular file (type '0'); with prefix the ustar prefix field is used.
  TarWriter& file(std::string_view name, std::string_view data, std::string_view prefix = {});
  // Any entry, with the size field written as given (for broken headers).
  TarWriter& entry(std::string_view name, char type, std::string_view data, std::string_view size_field = {},
                   std::string_view prefix = {}, std::string_view linkname = {});
  // A GNU long-name entry for the next header.
  TarWriter& long_name(std::string_view name);
  std::string finish(bool end_blocks = true) const;  // two zero blocks unless told not to
  const std::string& bytes() const { return out_; }

private:
  std::string out_;
};

// A gzip member of data, optionally with FNAME, FEXTRA and FCOMMENT fields.
std::string gzip(std::string_view data, std::string_view fname = {}, std::string_view extra = {},
                 std::string_view comment = {});

}  // namespace tl::test

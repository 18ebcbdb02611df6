// Header lines as the transfer hands them over, one after another: the
// announced length is a plain decimal number or 0, and a status line starts
// it afresh.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/http.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::uint64_t length = 7;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
    rest.remove_prefix(line.size());
    tl::read_header_line(line, length);
    if (line.starts_with("HTTP/") && length != 0) std::abort();
    (void)tl::parse_content_length(line);
  }
  return 0;
}

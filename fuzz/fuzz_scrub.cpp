// scrub_personal_data on any text (log files, crash files and the user's
// description go through it): valid UTF-8 stays valid, and an extra word of
// letters and digits never survives, in any letter case. The first byte
// gives the extra word's length, the bytes after it the word, the rest is
// the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "net/transport.h"
#include "report/scrub.h"

// The maker's server on an IPv4 host, so that the kept-network rule runs too.
std::string tl::maker_https_base_url() { return "https://203.0.113.9:7443"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string word;
  if (!in.empty()) {
    std::size_t n = std::min<std::size_t>(std::uint8_t(in[0]) % 32, in.size() - 1);
    word = std::string(in.substr(1, n));
    in.remove_prefix(1 + n);
  }
  const std::string out = tl::scrub_personal_data(in, {word});
  if (tl::is_valid_utf8(in) && !tl::is_valid_utf8(out)) std::abort();
  bool alnum = word.size() >= 8;
  for (char c : word) alnum = alnum && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  // The word goes in any letter case.
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  const std::string_view markers = "[removido][usuario][email][ip]";
  if (alnum && markers.find(lower(word)) == std::string_view::npos && lower(out).find(lower(word)) != std::string::npos)
    std::abort();
  return 0;
}

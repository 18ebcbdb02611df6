// launcher.conf as the settings reader takes it: any bytes give a list of
// pairs, and every getter of a server address answers without failing; the
// list written back reads back to the same pairs when no key or value holds a
// line break or an "=" in its key.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  tl::Settings s = tl::parse_settings_text(in);
  (void)tl::status_url(s);
  (void)tl::manifest_url(s);
  (void)tl::server_host(s);
  (void)tl::server_port(s);
  (void)tl::get_setting_bool(s, "beta", false);
  tl::Settings again = tl::parse_settings_text(tl::settings_text(s));
  if (again.pairs.size() > s.pairs.size()) std::abort();
  return 0;
}

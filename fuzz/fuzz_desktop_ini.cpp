// The desktop's settings files read for the animation switch (KDE's
// kdeglobals, GTK's settings.ini): any text, any section and key.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>
#include <algorithm>

#include "platform/desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (auto [section, key] : {std::pair<std::string_view, std::string_view>{"KDE", "AnimationDurationFactor"},
                              {"Settings", "gtk-enable-animations"}}) {
    auto v = tl::ini_value_in(in, section, key);
    if (v && v->size() > in.size()) std::abort();
  }
  return 0;
}

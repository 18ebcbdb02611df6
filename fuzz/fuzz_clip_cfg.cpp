// tamberlune.cfg as the clip settings read it: any valid UTF-8 text gives
// settings whose numbers lie in the page's spans, the lines kept on a save,
// and readable labels for the shortcut and the pad combination.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "clips/settings.h"
#include "core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (!tl::is_valid_utf8(in)) return 0;  // the file reader gives the defaults for those
  tl::ClipSettings s = tl::clip_settings_from_text(in);
  if (s.seconds < 5 || s.seconds > 300) std::abort();
  if (s.quality != 0 && (s.quality < 720 || s.quality > 1080)) std::abort();
  std::vector<std::string> lines;
  for (std::string_view rest = in; !rest.empty();) {
    const std::size_t nl = rest.find('\n');
    lines.emplace_back(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  (void)tl::strip_clip_setting_lines(lines);
  (void)tl::hotkey_label(s.key);
  tl::PadButtonCursor pad(s.pad);
  for (int i = 0; i < 4096 && tl::next_pad_button_label(pad); ++i) {
  }
  return 0;
}

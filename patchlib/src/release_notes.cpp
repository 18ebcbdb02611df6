/*
 * Both functions hand their text to the same JSON reader and pass its list or error text back
 * unchanged.
 */
#include "patchlib/release_notes.h"

#include "json_reader.h"

namespace tl {

std::expected<std::vector<Release>, std::string> read_release_list(std::string_view bytes) {
  return json::read_release_list(bytes);
}

std::expected<std::vector<Release>, std::string> parse_release_list(std::string_view text) {
  return json::read_release_list(text);
}

}  // namespace tl

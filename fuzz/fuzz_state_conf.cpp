// state.conf, the record of a game folder's backup: any text gives a state
// or none, the undo decision takes it, and a state written back reads back
// the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "patcher/backup_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto state = tl::parse_backup_state(in);
  (void)tl::conf_value(in, "path");
  (void)tl::decide_unpatch(state, in.substr(0, 64), size % 2 == 0);
  if (!state) return 0;
  const bool plain = state->backup_sha256.find_first_of("\r\n") == std::string::npos &&
                     state->patched_sha256.find_first_of("\r\n") == std::string::npos &&
                     state->variant.find_first_of("\r\n") == std::string::npos;
  if (!plain) return 0;
  auto back = tl::parse_backup_state(tl::backup_state_text("/jogo", *state));
  if (!back || back->backup_sha256 != state->backup_sha256 || back->patched_sha256 != state->patched_sha256 ||
      back->created_appid != state->created_appid)
    std::abort();
  return 0;
}

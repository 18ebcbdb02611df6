#pragma once
// apply_entry's pipelined path: inflating the game file, applying the delta
// and deflating the new file overlap, each stage following the one before as
// its bytes become final.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "patchlib/pack.h"

namespace tl::detail {

// Below this length the threads cost more than they save.
inline constexpr std::size_t kPipelineMinBytes = 4u << 20;

// The room both paths give the delta's one-pass inflate, from the game
// file's length field (0 when it has none): the new file's room, an eighth
// of the old length more, and room for the control parts. Both paths use
// the same room, so that they take and refuse the same delta streams.
std::size_t delta_room(std::string_view game);

// The result when this path can decide it (success, a wrong game file, or
// a failure of the result check), none when anything else went wrong or the
// input does not suit it (then the step-by-step path decides, with its own
// texts). When it takes the input it checks the game file's digest first of
// all its answers and sets `checked`; until the digest holds, the stream
// inflates only into a few bounded read-ahead pieces, and nothing sized by
// the length field is reserved.
std::optional<std::expected<std::string, std::string>> apply_entry_pipelined(std::string_view payload,
                                                                             const Entry& entry, std::string_view game,
                                                                             bool& checked,
                                                                             std::size_t min_bytes = kPipelineMinBytes);

}  // namespace tl::detail

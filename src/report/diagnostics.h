#pragma once
// What a manual report says about the community palettes: is a palette the
// user switched on actually in the game? The log lines about the community,
// one object per linked palette and the count of saved ones not linked.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tl {

// The lines of text that contain needle (case-sensitive), in order.
std::vector<std::string_view> lines_containing(std::string_view text, std::string_view needle);

struct CommunityDiagnostics {
  std::optional<std::string> log;     // the log "comunidade": the last 80 lines about the community
  std::vector<nlohmann::json> cores;  // one object per linked id, in link order
  std::uint64_t cores_desligadas = 0;  // saved palettes that are not linked
};

// From the palette store of the storage folder, the engine's text (the tail
// of boot.txt, a line feed, the tail of bh-errors.txt) and the launcher log's
// tail. Palette names and error lines are scrubbed with the extra words; the
// log is scrubbed by the document like every other log. Never fails.
CommunityDiagnostics collect_community_diagnostics(const std::filesystem::path& storage, std::string_view engine_text,
                                                   std::string_view launcher_tail,
                                                   const std::vector<std::string>& extra_words);

}  // namespace tl

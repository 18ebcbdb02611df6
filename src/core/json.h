#pragma once
// The one way a JSON document from outside is parsed: the engine, the
// server and other tools write these, and a value nested thousands of levels
// deep would overflow the stack of every recursive walk over it (dump, copy,
// the scrubber), so depth is limited while parsing.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tl {

// Far above any real file of ours, the engine's or the server's.
inline constexpr std::size_t kJsonMaxDepth = 256;

// As nlohmann::json::parse with exceptions off: a text that does not parse,
// and one nested deeper than max_depth arrays and objects, give a discarded
// value. Any thread.
nlohmann::json parse_json(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// The same, failing with the parser's description (or "JSON aninhado além de
// {} níveis" with max_depth) where the caller shows why.
std::expected<nlohmann::json, std::string> parse_json_or_error(std::string_view text,
                                                               std::size_t max_depth = kJsonMaxDepth);

}  // namespace tl

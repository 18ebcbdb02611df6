// The one parser of every JSON document from outside (engine.json,
// clips-index.json, estado.json, bh-mod-settings.json, meta.json, the
// server's replies, relatorios.json): whatever it accepts is at most
// kJsonMaxDepth deep, so the recursive walks after it (dump, copy, compare)
// never run out of stack. Inputs starting with "deep:" grow into a document
// nested far past the 64 KiB input cap: the byte after the prefix picks the
// opener, the next two the depth in thousands.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <algorithm>

#include "core/json.h"

namespace {

std::size_t depth_of(const nlohmann::json& j) {
  std::size_t deepest = 0;
  std::vector<std::pair<const nlohmann::json*, std::size_t>> todo{{&j, 0}};
  while (!todo.empty()) {
    auto [v, d] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    for (const auto& child : *v) todo.push_back({&child, d + 1});
  }
  return deepest;
}

void check(std::string_view text) {
  const nlohmann::json doc = tl::parse_json(text);
  if (doc.is_discarded()) return;
  if (depth_of(doc) > tl::kJsonMaxDepth) std::abort();
  const nlohmann::json copy = doc;
  const std::string dumped = copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (tl::parse_json(dumped).is_discarded()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.starts_with("deep:") && in.size() >= 8) {
    const char opener = in[5] & 1 ? '[' : '{';
    const std::size_t depth = (std::size_t(std::uint8_t(in[6])) << 8 | std::uint8_t(in[7])) % 200 * 1000 + 250;
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += opener == '[' ? "[" : "{\"a\":";
    text += in.substr(8);
    for (std::size_t i = 0; i < depth; ++i) text += opener == '[' ? "]" : "}";
    check(text);
    return 0;
  }
  check(in);
  return 0;
}

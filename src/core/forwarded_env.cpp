/*
 * Filters configuration text down to the variables the engine may receive, one accepted pair per
 * next() call; lines without "=" or with other names are passed over, and nullopt marks the end.
 */
#include "core/forwarded_env.h"

#include "core/text.h"

namespace tl {

namespace {
bool accepted(std::string_view name) {
  if (name.starts_with("BH_ENGINE_")) return name != "BH_ENGINE_CLASSIC_UI";
  return name == "BH_PORT_SPILL" || name.starts_with("TAMBERLUNE_");
}
}  // namespace

std::optional<std::pair<std::string, std::string>> ForwardedEnvReader::next() {
  while (auto next_line = lines_.next()) {
    std::string_view line = *next_line;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim_blank(line);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim_blank(line.substr(0, eq));
    if (!accepted(name)) continue;
    // Split at the first "=" after the comment is cut: TAMBERLUNE_A=x=1#y yields "x=1".
    return std::pair{std::string(name), std::string(trim_blank(line.substr(eq + 1)))};
  }
  return std::nullopt;
}

}  // namespace tl

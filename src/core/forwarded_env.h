#pragma once
// The lines of tamberlune.cfg that are forwarded into the engine's environment;
// read by the engine's set-up and skipped by the clip settings that share the file.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"

namespace tl {

// Reads KEY=VALUE lines ("#" starts a comment) and yields the accepted pairs:
// BH_ENGINE_* except BH_ENGINE_CLASSIC_UI, BH_PORT_SPILL, TAMBERLUNE_*.
class ForwardedEnvReader {
public:
  explicit ForwardedEnvReader(std::string_view text) : lines_(text) {}
  std::optional<std::pair<std::string, std::string>> next();

private:
  LineReader lines_;
};

}  // namespace tl

#pragma once
// The play-hours request: one run asks the maker's server for the player's
// own hours (with the account token, so only over HTTPS) and for one ranking
// page, stores what it found in HoursShared and, after a clean run, writes
// horas.json. Every request goes through server_request.
//
//   own hours (token)        ranking              HoursShared after the run
//   no token: not sent       200 page  → top      not_linked
//   200 record → me          404/405/unusable     no_service (nothing written)
//   401 → not_linked         401 → nothing        the cache: only when neither
//   404/405/unusable →       other/no answer      no_service nor error is set
//     no_service, ranking      → error
//     not asked
//   other/no answer → error
//
// The three flags are replaced by each run; me and top only by good replies,
// and top only when its page is still the one the window asks for, so a
// late answer to an earlier page request is dropped.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/repaint.h"
#include "horas/hours.h"

namespace tl {

inline constexpr unsigned kHoursTimeoutSeconds = 8;
inline constexpr std::uint64_t kHoursReplyLimit = 1024u * 1024u;
inline constexpr std::uint64_t kRankingPerPage = 20;

struct HoursRequest {
  std::string base;                  // the server base, without a trailing "/"
  std::optional<std::string> token;  // the account token; none: not linked
  std::uint64_t page = 1;            // the ranking page to ask for
};

// Thread body of one run; also callable directly (tests). Never fails:
// failures end up as the flags. Requests a repaint at its end.
void play_hours_worker(const HoursRequest& request, const HoursRef& hours, const Repaint& repaint);

// <data folder>/horas.json.
std::filesystem::path hours_cache_path();

// The cache's records stored in the shared state under its lock (the first
// frame's load); a missing or broken file gives none for both.
void load_hours_cache_into(HoursShared& hours);

}  // namespace tl

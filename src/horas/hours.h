#pragma once
// The play-hours records and the state the hours page shares with its
// request thread: one mutex, held only to copy in or out.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tl {

struct MyHours {
  std::optional<std::uint64_t> rank;  // none before the first counted minute
  std::string name;
  std::uint64_t minutes = 0;
  std::uint64_t match_minutes = 0;
  std::uint64_t of = 0;  // ranked players
  bool operator==(const MyHours&) const = default;
};

struct RankingRow {
  std::string name;
  std::uint64_t rank = 0;
  std::uint64_t minutes = 0;
  std::uint64_t match_minutes = 0;
  bool operator==(const RankingRow&) const = default;
};

struct RankingPage {
  std::vector<RankingRow> entries;
  std::uint64_t page = 1;
  std::uint64_t total = 0;
  bool more = false;
  bool operator==(const RankingPage&) const = default;
};

struct HoursData {
  std::optional<MyHours> me;
  std::optional<RankingPage> top;
  std::uint64_t requested_page = 0;  // at least 1 once asked; 0 before the first request
  bool no_service = false;           // the server has no hours service
  bool not_linked = false;           // no account token, or the server refused it
  bool error = false;                // the last request failed; the values kept are the last known
};

struct HoursShared {
  std::mutex mutex;
  HoursData data;
};
using HoursRef = std::shared_ptr<HoursShared>;

// Not no_service, read under the lock: true also before any request. Any thread.
inline bool hours_available(HoursShared& hours) {
  std::lock_guard lock(hours.mutex);
  return !hours.data.no_service;
}

}  // namespace tl

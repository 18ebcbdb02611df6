#pragma once
// The skins the community pages recolour for their previews: the index of
// the current game build and its skin files, fetched, checked, cached under
// <data>/skins/BUILD/ and deciphered in the background.
//
// One process-wide SkinsState, behind one mutex taken only to test or move
// values (no file or network work under it). At most one index worker and
// one skin worker run at a time; the skin worker serves requests newest
// first and ends when the queue is empty, or when the index no longer names
// its build (a build change leaves its work to a new worker). The workers
// request no repaint: the pages keep repainting while index_loading or
// worker_running is set.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/settings.h"
#include "skins/index.h"
#include "skins/skin_file.h"

namespace tl {

// The setting that holds the skin files' key-derivation label, shared with
// the server; its default is the label the server uses.
inline constexpr const char* kSkinsKeyLabelSetting = "skins_key_label";
inline constexpr const char* kDefaultSkinsKeyLabel = "tamberlune-skins-plane1";  // 23 bytes

struct SkinsState {
  std::mutex mu;
  std::vector<std::int64_t> recent;  // decoded skins, least recently used first; at most 40
  std::vector<std::int64_t> queue;   // requests; the worker takes the newest (last)
  std::optional<std::pair<std::string, std::shared_ptr<const SkinsIndex>>> index;  // (build, index)
  std::optional<std::pair<std::string, Clock::TimePoint>> index_failure;          // (build, when)
  std::map<std::int64_t, std::shared_ptr<const DecodedSkin>> decoded;
  std::set<std::int64_t> in_progress;
  std::set<std::int64_t> failed;  // not asked for again until the build changes
  bool index_loading = false;
  bool worker_running = false;
  // Workers asked for by the two requests below, started by
  // start_requested_skin_work once the frame is drawn.
  std::vector<std::function<void()>> to_start;
};

inline constexpr std::size_t kMaxDecodedSkins = 40;
inline constexpr auto kIndexRetryAfter = std::chrono::seconds(120);

// The process's one state, created empty on first use.
SkinsState& skins_state();

// <data folder>/skins.
std::filesystem::path skins_dir();
// The label from the settings (kSkinsKeyLabelSetting), else the default.
std::string skins_key_label(const Settings& settings);
// manifest_url up to its first "/updates/", then "/updates/skins/"; none without one.
std::optional<std::string> skins_base_url(const Settings& settings);

// The index of that game build (the window's inspected build; none when the
// game file was not inspected), or none while it loads, when its last load
// failed less than 120 s ago, or for an empty or "?" build. Starts the index
// worker when needed; a build change drops the old build's index, decoded
// skins, queue and failures. Window thread; clock for the retry time.
std::shared_ptr<const SkinsIndex> skins_index(const std::optional<std::string>& build, const Settings& settings,
                                              Clock& clock = real_clock());

// The decoded skin, or none: requested (the skin worker is started when
// none runs) or failed for this build. Window thread.
std::shared_ptr<const DecodedSkin> get_or_request_skin(const SkinsIndex& index, std::int64_t id);

// Starts the workers the two calls above asked for. Window thread, after drawing.
void start_requested_skin_work();

// Thread bodies, started by the two calls above.
void skins_index_worker(const std::string& build, const std::string& base, const std::string& key_label,
                        Clock& clock);
void skin_download_worker(const SkinsIndex& index);

}  // namespace tl

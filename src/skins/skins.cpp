/*
 * Fetches the skins index and the skin files in the background, keeps them on disk and in memory,
 * and lets callers poll for them. skins_index and get_or_request_skin return at once: either the
 * ready object, or null after noting what is wanted. Work they note goes into to_start, and
 * nothing runs until start_requested_skin_work hands it to worker threads. The workers do network,
 * disk and decoding work without the lock and take the SkinsState mutex only to pick up requests
 * and publish results. The state serves one build at a time, so a worker checks that its build is
 * still current before it publishes a skin.
 */
#include "skins/skins.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/unicode.h"
#include "net/transport.h"
#include "patchlib/digest.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBadSignature = "assinatura do índice não confere";
constexpr const char* kIndexParse = "índice: {}";
constexpr const char* kOtherIndex = "índice de outro formato ou de outro build";
constexpr const char* kNotInIndex = "não está no índice";
constexpr const char* kFileMismatch = "arquivo não confere com o índice";
constexpr const char* kLogIndexFailed = "skins: index {}: {}";
constexpr const char* kLogSkinFailed = "skins: {}: {}";

constexpr std::uint64_t kIndexLimit = 4u * 1024u * 1024u;
constexpr std::uint64_t kSignatureLimit = 4096;
// Room above the listed size for a download. It only bounds the transfer; the digest decides
// whether the file is accepted.
constexpr std::uint64_t kSkinSlack = 1024;
constexpr unsigned kIndexSeconds = 15;
constexpr unsigned kSignatureSeconds = 10;
constexpr unsigned kSkinSeconds = 20;

// The build names its cache folder, whose siblings the index worker deletes:
// it must be one plain folder name.
bool usable_build(std::string_view build) {
  // A slash, backslash or colon could make the name a path of several parts or a drive, and the
  // cleanup in load_index compares single folder names.
  return !build.empty() && build != "?" && build != "." && build != ".." &&
         build.find_first_of("/\\:") == std::string_view::npos;
}

// The body comes back unchecked: signed_index_bytes tests a signature and skin_bytes a digest
// before using it.
Result<std::string> get_body(const std::string& url, unsigned seconds, std::uint64_t limit) {
  BodyReader reader;
  reader.limit = limit;
  HttpResult r = get_with_http_fallback(url, seconds, reader);
  if (!r) return fail(r.error().description);
  return std::move(r->body);
}

// The index bytes whose signature checks: fresh from the server (then cached),
// else the cached copy when the server cannot be had.
Result<std::string> signed_index_bytes(const std::string& url, const fs::path& folder) {
  auto index = get_body(url, kIndexSeconds, kIndexLimit);
  auto sig = get_body(url + ".sig", kSignatureSeconds, kSignatureLimit);
  if (index && sig) {
    const std::string sig_text = text_from_bytes(*sig);
    // A fresh pair that doesn't check fails at once, without turning to the cache. The cache is
    // written only after this test, so a bad download can't replace a good copy.
    if (!verify_skins_index_signature(*index, sig_text)) return fail(kBadSignature);
    (void)write_file_atomic(folder / "index.json", *index);
    (void)write_file_atomic(folder / "index.json.sig", sig_text);
    return std::move(*index);
  }
  // Either download failing sends both files to the cache, since an index is useful only with its
  // own signature. This error is kept because it, and not the missing cache file, is what the log
  // should show.
  const std::string download_error = !index ? index.error() : sig.error();
  auto cached = read_file(folder / "index.json", kIndexLimit);
  auto cached_sig = read_file(folder / "index.json.sig", kSignatureLimit);
  if (!cached || !cached_sig) return fail(download_error);
  // The cached pair is checked again: the files may have changed on disk, or an interrupted update
  // may have left an index beside another index's signature.
  if (!verify_skins_index_signature(*cached, text_from_bytes(*cached_sig))) return fail(kBadSignature);
  return std::move(*cached);
}

Result<std::shared_ptr<const SkinsIndex>> load_index(const std::string& build, const std::string& base,
                                                     const std::string& key_label) {
  auto build_name = text_path(build);
  if (!build_name) return fail(build_name.error());
  const fs::path folder = skins_dir() / *build_name;
  std::error_code ec;
  // Creating "s" also creates the build's folder above it, which must exist before
  // signed_index_bytes writes there.
  fs::create_directories(folder / "s", ec);
  if (ec) return fail(error_code_text(ec));
  // Only the current build's cache stays.
  for (fs::directory_iterator it(skins_dir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // The entry has its own error code because ec controls the loop: a folder entry that can't be
    // examined is skipped without ending the cleanup.
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && it->path().filename() != *build_name) (void)remove_tree(it->path());
  }

  auto bytes = signed_index_bytes(fmt::format("{}{}/index.json", base, build), folder);
  if (!bytes) return fail(bytes.error());
  auto parsed = parse_json_or_error(*bytes);
  if (!parsed) return fail(fmt::format(fmt::runtime(kIndexParse), parsed.error()));
  const nlohmann::json& doc = *parsed;
  auto text_is = [&](const char* key, std::string_view want) {
    auto it = doc.is_object() ? doc.find(key) : doc.end();
    return it != doc.end() && it->is_string() && it->get_ref<const std::string&>() == want;
  };
  // The signature shows who published the bytes, not which build they are for. An index signed for
  // another build would pass it, and is stopped here.
  if (!text_is("format", kSkinsIndexFormat) || !text_is("game", build)) return fail(kOtherIndex);

  auto index = std::make_shared<SkinsIndex>();
  index->build = build;
  index->base = base;
  index->folder = folder;
  index->rows = parse_skins_index(doc);
  index->key_label = key_label;
  // From here on the index is const, so threads can share it without locking.
  return std::shared_ptr<const SkinsIndex>(std::move(index));
}

// A skin's file bytes: the cached file when its digest matches the index,
// else a fresh download (then cached).
Result<std::string> skin_bytes(const SkinsIndex& index, const SkinRow& row) {
  auto cache_name = text_path(fmt::format("{}.bin", row.id));
  if (!cache_name) return fail(cache_name.error());
  const fs::path cache = index.folder / "s" / *cache_name;
  // The digest is tested on every read, so a damaged or outdated cache file leads to a new
  // download. A negative listed size counts as 0 here and below.
  if (auto cached = read_file(cache, std::uint64_t(std::max<std::int64_t>(row.size, 0))); cached && sha256_hex(*cached) == row.sha256) return std::move(*cached);
  // A row listing 50000 bytes allows a download of up to 51024.
  const std::uint64_t limit = std::uint64_t(std::max<std::int64_t>(row.size, 0)) + kSkinSlack;
  auto body = get_body(fmt::format("{}{}/s/{}.bin", index.base, index.build, row.id), kSkinSeconds, limit);
  if (!body) return fail(body.error());
  // Bytes that don't match are never written to the cache.
  if (sha256_hex(*body) != row.sha256) return fail(kFileMismatch);
  (void)write_file_atomic(cache, *body);
  return std::move(*body);
}

Result<std::shared_ptr<const DecodedSkin>> fetch_skin(const SkinsIndex& index, const std::string& key,
                                                      std::int64_t id) {
  // With duplicate ids the first row in the index wins.
  auto row = std::ranges::find(index.rows, id, &SkinRow::id);
  if (row == index.rows.end()) return fail(kNotInIndex);
  auto bytes = skin_bytes(index, *row);
  if (!bytes) return fail(bytes.error());
  auto skin = decode_skin_file(*bytes, key, id);
  if (!skin) return fail(skin.error());
  return std::make_shared<const DecodedSkin>(std::move(*skin));
}

// Reads s.index, so the caller must hold s.mu.
bool names_build(const SkinsState& s, const std::string& build) { return s.index && s.index->first == build; }

}  // namespace

SkinsState& skins_state() {
  // Never destroyed: detached workers may still use it while the process ends.
  static SkinsState* state = new SkinsState();
  return *state;
}

fs::path skins_dir() { return data_dir() / "skins"; }

// The label is part of the key: a wrong one still lets files download and match their digests, but
// they then fail to decode.
std::string skins_key_label(const Settings& settings) {
  return get_setting(settings, kSkinsKeyLabelSetting).value_or(kDefaultSkinsKeyLabel);
}

std::optional<std::string> skins_base_url(const Settings& settings) {
  const std::string manifest = manifest_url(settings);
  auto at = manifest.find("/updates/");
  if (at == std::string::npos) return std::nullopt;
  return manifest.substr(0, at) + "/updates/skins/";
}

// Meant to be called repeatedly: null means not ready, failed lately or not available, and a later
// call may return the index.
std::shared_ptr<const SkinsIndex> skins_index(const std::optional<std::string>& build, const Settings& settings,
                                              Clock& clock) {
  if (!build) return nullptr;
  auto base = skins_base_url(settings);
  if (!base || !usable_build(*build)) return nullptr;

  SkinsState& s = skins_state();
  {
    std::lock_guard lock(s.mu);
    if (names_build(s, *build)) return s.index->second;
    if (s.index) {
      // Another build: everything of the old one goes (in_progress is the worker's).
      s.index.reset();
      s.decoded.clear();
      s.recent.clear();
      s.queue.clear();
      s.failed.clear();
    }
    // One index load runs at a time. If it is for another build, this request is not remembered; a
    // later call starts it.
    if (s.index_loading) return nullptr;
    // The wait applies only to the build that failed, so switching builds tries at once.
    if (s.index_failure && s.index_failure->first == *build && clock.now() - s.index_failure->second < kIndexRetryAfter)
      return nullptr;
    s.index_loading = true;
    // The build, address and label are copied, but the clock is held by reference and must outlive
    // the worker.
    s.to_start.push_back([build = *build, base = *base, label = skins_key_label(settings), &clock] {
      skins_index_worker(build, base, label, clock);
    });
  }
  return nullptr;
}

void skins_index_worker(const std::string& build, const std::string& base, const std::string& key_label,
                        Clock& clock) {
  // Downloads can take many seconds, so the lock is taken only afterwards.
  auto index = load_index(build, base, key_label);
  if (!index) append_launcher_log(fmt::format(fmt::runtime(kLogIndexFailed), build, index.error()));
  SkinsState& s = skins_state();
  std::lock_guard lock(s.mu);
  // Cleared on success and failure alike; otherwise skins_index would never start another load.
  s.index_loading = false;
  if (index) s.index = std::pair{build, std::move(*index)};
  else s.index_failure = std::pair{build, clock.now()};
}

std::shared_ptr<const DecodedSkin> get_or_request_skin(const SkinsIndex& index, std::int64_t id) {
  SkinsState& s = skins_state();
  {
    std::lock_guard lock(s.mu);
    if (auto it = s.decoded.find(id); it != s.decoded.end()) {
      // Moving the id to the back marks it as the latest used, so the eviction in
      // skin_download_worker reaches it last.
      std::erase(s.recent, id);
      s.recent.push_back(id);
      return it->second;
    }
    // A failed skin is not asked for again until skins_index clears the list on a change of build.
    if (s.failed.contains(id) || s.in_progress.contains(id)) return nullptr;
    // The worker takes from the back, so asking again raises the priority: with 4, 9 queued, a
    // request for 4 gives 9, 4 and 4 is fetched next.
    std::erase(s.queue, id);
    s.queue.push_back(id);
    if (s.worker_running) return nullptr;
    // Set before the thread exists, so that further requests join the queue instead of adding a
    // second worker.
    s.worker_running = true;
    // The lambda holds its own copy of the index, so the caller's may go away while the worker
    // runs.
    s.to_start.push_back([index] { skin_download_worker(index); });
  }
  return nullptr;
}

// Call this after the request functions, without holding s.mu. The list is swapped out under the
// lock and the threads start outside it, so a start never blocks other users of the state.
void start_requested_skin_work() {
  std::vector<std::function<void()>> starts;
  {
    SkinsState& s = skins_state();
    std::lock_guard lock(s.mu);
    starts.swap(s.to_start);
  }
  for (auto& body : starts) start_worker(std::move(body));
}

void skin_download_worker(const SkinsIndex& index) {
  // The key depends only on the label and the build, so one derivation serves the whole run.
  const std::string key = skin_file_key(index.key_label, index.build);
  SkinsState& s = skins_state();
  for (;;) {
    std::int64_t id;
    {
      std::lock_guard lock(s.mu);
      // After a build change the queue holds the new build's requests: they
      // are left to a worker started with the new index.
      if (s.queue.empty() || !names_build(s, index.build)) {
        // The flag is cleared under the same lock as the queue test. A request made just before is
        // seen by this loop, and one made just after finds the flag false and starts a new worker.
        s.worker_running = false;
        return;
      }
      id = s.queue.back();
      s.queue.pop_back();
      // While the id is neither queued nor decoded, this entry keeps get_or_request_skin from
      // queueing it again.
      s.in_progress.insert(id);
    }
    auto skin = fetch_skin(index, key, id);
    bool log_failure = false;
    {
      std::lock_guard lock(s.mu);
      s.in_progress.erase(id);
      // If the build changed during the fetch, the result is dropped, and a failure is neither
      // recorded nor logged.
      if (names_build(s, index.build)) {
        if (!skin) {
          s.failed.insert(id);
          log_failure = true;
        } else {
          s.decoded[id] = std::move(*skin);
          // decoded and recent must hold the same ids, because eviction finds its victims through
          // recent.
          s.recent.push_back(id);
          // The front is the least recently used. If recent is full with 5, 8, 2, adding 7 drops 5
          // and leaves 8, 2, 7. Callers that still hold the dropped skin's shared_ptr keep it
          // alive.
          while (s.recent.size() > kMaxDecodedSkins) {
            s.decoded.erase(s.recent.front());
            s.recent.erase(s.recent.begin());
          }
        }
      }
    }
    // Logging waits until the lock is released, so that file work doesn't hold up threads polling
    // for skins.
    if (log_failure) append_launcher_log(fmt::format(fmt::runtime(kLogSkinFailed), id, skin.error()));
  }
}

}  // namespace tl

// [SECTION] index: the shared-file change, folder and JSON helpers, texts,
// the library scan, the export queue, rename and delete. What the two JSON
// documents say and how they change is library_json.cpp.
#include "clips/library.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "core/files.h"
#include "core/folders.h"
#include "core/json.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "platform/env.h"
#include "platform/file_io.h"

namespace tl {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::uint64_t kEngineFileMax = 8u * 1024u * 1024u;  // clips.json and clips-index.json

constexpr const char* kThumbFolder = "clip-thumbs";
constexpr double kDateShiftSeconds = -10800;  // UTC−3, no daylight saving

// Only s is folded to lower case, so suffix has to be given in lower case already: ".MP4" matches
// ".mp4", but nothing matches ".MP4" as a suffix. Bytes outside A–Z are compared as they are.
bool ascii_ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

// Only the last extension is swapped, so "a.mp4" gives "a.png" and "a.mp4.mp4" gives "a.mp4.png".
// rename_clip_video builds the new picture name by the same rule, which is how the next scan finds
// it again.
fs::path thumb_path(const fs::path& storage, std::string_view file_name) {
  fs::path name = text_path(file_name).value_or(fs::path());
  name.replace_extension("png");
  return storage / kThumbFolder / name;
}

fs::path keep_folder(const fs::path& storage) { return storage / "clip-audio" / "keep"; }

// Gives 0 when the time cannot be read or lies before 1970, which sorts the clip last unless the
// index has a date for it.
double file_time_ms(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
  return ms > 0 ? double(ms) : 0;
}

// ---- [SECTION] The shared-file change ----

// Serialises the launcher's own changes of the engine's two files.
std::mutex g_engine_files_mu;

constexpr int kReads = 8;    // reads of a file that does not parse before giving up (about 0.2 s)
constexpr int kRounds = 20;  // changes started over after an engine write came between
constexpr auto kPause = std::chrono::milliseconds(30);

// The file's bytes, or nullopt when it is missing; an error when it exists
// and cannot be read.
Result<std::optional<std::string>> file_bytes(const fs::path& p) {
  // An error from the existence check is not taken for a missing file. The read is tried and its
  // failure reported, because "missing" would let a new document replace a file that may be there.
  std::error_code ec;
  if (!fs::exists(p, ec) && !ec) return std::optional<std::string>();
  auto bytes = read_whole_file(p, kEngineFileMax);
  if (!bytes) return fail(file_error_text(bytes.error()));
  return std::optional<std::string>(std::move(*bytes));
}

// The bytes are synced before the caller renames the file into place, so the rename does not
// publish content still waiting to be written. On an error a partial file can stay behind, and the
// caller removes it.
std::error_code write_synced(const fs::path& p, std::string_view bytes) {
  auto w = open_file_writer(p);
  if (!w) return w.error();
  if (auto ec = w->write(bytes)) return ec;
  if (auto ec = w->sync()) return ec;
  return w->close();
}

// One change of an engine file. change gets the parsed document (null when
// the file is missing) and returns whether it changed it; nothing is
// written otherwise.
Status change_engine_file(const fs::path& p, const std::function<bool(json&)>& change) {
  // Held through the pauses too, so a second change in this process waits for the whole of the
  // first. It does not hold back the engine, hence the comparison before the rename.
  std::lock_guard lock(g_engine_files_mu);
  const std::string busy = fmt::format(kErrFileBusy, path_text(p.filename()));
  // Each round reads and parses afresh and calls change again, so change must give the same edit
  // every time and must not use up what it captured.
  for (int round = 0; round < kRounds; ++round) {
    std::optional<std::string> base;
    json doc;
    bool parsed = false;
    for (int attempt = 0; attempt < kReads && !parsed; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(kPause);
      auto bytes = file_bytes(p);
      // A failed read costs an attempt just as a failed parse does, since both can come from a
      // write in progress.
      if (!bytes) continue;
      base = std::move(*bytes);
      // A missing file ends the attempts at once. base stays nullopt, so the later comparison
      // passes only if the file is still missing.
      if (!base) {
        parsed = true;
        break;
      }
      doc = parse_json(*base);
      parsed = !doc.is_discarded();
    }
    if (!parsed) return fail(busy);
    if (!change(doc)) return {};
    // Invalid UTF-8 inside a string is replaced here; the default handler would throw.
    const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    fs::path tmp = p;
    // For clips.json this is clips.json.launcher.tmp in the same folder, so the rename stays on
    // one volume.
    tmp += ".launcher.tmp";
    if (auto ec = write_synced(tmp, text)) {
      std::error_code ignored;
      fs::remove(tmp, ignored);
      return fail(file_error_text(ec));
    }
    // The engine may have written the file since it was read: its change
    // stands, and ours is made again over it.
    auto now = file_bytes(p);
    // The whole bytes are compared, and two missing files count as equal. A failed read counts as
    // a change and starts another round.
    if (now && *now == base) {
      if (auto ec = rename_over(tmp, p)) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return fail(file_error_text(ec));
      }
      return {};
    }
    std::error_code ignored;
    fs::remove(tmp, ignored);
    std::this_thread::sleep_for(kPause);
  }
  return fail(busy);
}

// Turns "1:15" for 75 seconds into "1.15", as a colon is among the characters refused in a video
// name.
std::string min_sec_dotted(double seconds) {
  std::string s = format_min_sec(seconds);
  std::replace(s.begin(), s.end(), ':', '.');
  return s;
}

// Empty text counts as a bad ending too, so a caller need not test for it separately.
bool ends_blank_or_dot(std::string_view s) {
  if (s.empty()) return true;
  char c = s.back();
  if (c == '.' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return true;
  // A trailing Unicode blank (no-break space and the like).
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  // i now stands on the lead byte of the last character: for a no-break space (C2 A0) the walk
  // went from A0 back to C2.
  char32_t cp = 0;
  decode_utf8_at(s, i, cp);
  return is_unicode_space(cp);
}

// Drops the trailing separator that lexically_normal keeps, so "C:/Videos/" and "C:/Videos"
// compare equal, while a bare root stays whole. It works on the text alone and follows no links.
fs::path normal_folder(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

}  // namespace

// ---- [SECTION] Folder and JSON helpers ----

fs::path clips_folder() {
  if (auto dir = env_get("TAMBERLUNE_CLIPS_DIR")) {
    auto p = text_path(*dir);
    // A value that fails one of these tests is passed over for the next choice, not reported.
    if (p && p->is_absolute() && !(dir->size() >= 2 && (*dir)[0] == 'Z' && (*dir)[1] == ':')) return *p;
  }
  if (auto home = env_path("USERPROFILE")) return *home / "Videos" / "Tamberlune Clips";
  return data_dir() / "engine" / "Videos" / "Tamberlune Clips";
}

// Reads once, with no lock and no retry, unlike change_engine_file. A file caught half-written
// gives null, which the readers treat as having no clips.
json read_json_file(const fs::path& p) {
  auto text = read_text_file(p, kEngineFileMax);
  if (!text) return nullptr;
  json doc = parse_json(*text);
  if (doc.is_discarded()) return nullptr;
  return doc;
}

// ---- [SECTION] Texts ----

std::string clip_date_text(double made_ms) {
  double secs = std::isnan(made_ms) ? 0 : std::trunc(made_ms / 1000);
  // The clamp keeps infinite and huge values inside what the cast to a 64-bit integer can hold.
  secs = std::clamp(secs, -1e15, 1e15) + kDateShiftSeconds;
  std::int64_t t = std::int64_t(secs);
  // Rounds towards minus infinity so that rest stays within 0 to 86399. For made_ms 0, t is
  // -10800, days is -1 and rest is 75600, which prints "31/12 21:00".
  std::int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  std::int64_t rest = t - days * 86400;
  // Days since 1970 to the proleptic Gregorian date.
  std::int64_t z = days + 719468;
  // An era is 400 years, or 146097 days. Years are counted from 1 March, which puts the leap day
  // last and keeps the month formula regular.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 9 is December and 10 becomes January.
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return fmt::format("{:02}/{:02} {:02}:{:02}", d, m, rest / 3600, rest % 3600 / 60);
}

// Kilobytes are cut off, not rounded: 1048575 bytes give "1023 KB", and 1572864 give "1.5 MB".
std::string clip_size_text(std::uint64_t bytes) {
  if (bytes < 1048576) return fmt::format("{} KB", bytes / 1024);
  return fmt::format("{:.1f} MB", double(bytes) / 1048576.0);
}

// ---- [SECTION] The library scan ----

std::vector<ClipEntry> scan_clip_library(const fs::path& folder, const std::optional<fs::path>& storage) {
  const json index = storage ? read_json_file(*storage / kIndexFile) : json();

  std::vector<ClipEntry> out;
  std::error_code ec;
  // An error while listing ends the loop and keeps what was found; a folder that cannot be opened
  // gives an empty list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // Looks at the entry itself, so a link to a video is left out; queue_export_job applies the
    // same test.
    const fs::file_status st = it->symlink_status(sec);
    if (sec || !fs::is_regular_file(st)) continue;
    auto ext = exact_path_text(it->path().extension());
    if (!ext || !ascii_ends_with_ci(*ext, ".mp4") || ext->size() != 4) continue;
    ClipEntry e;
    e.path = it->path();
    e.file_name = exact_path_text(it->path().filename()).value_or("");
    std::error_code zec;
    e.size = it->file_size(zec);
    if (zec) e.size = 0;
    // Must come before apply_index_facts, which replaces this time only when the index holds a
    // positive one.
    e.made = file_time_ms(e.path);
    apply_index_facts(e, index);
    if (storage && !e.file_name.empty()) {
      fs::path thumb = thumb_path(*storage, e.file_name);
      std::error_code tec;
      if (fs::exists(thumb, tec)) e.thumbnail = thumb;
    }
    out.push_back(std::move(e));
  }
  // Sorted only now, because the index may have changed the dates.
  std::stable_sort(out.begin(), out.end(), [](const ClipEntry& a, const ClipEntry& b) { return a.made > b.made; });
  return out;
}

// ---- [SECTION] The export queue ----

std::vector<QueueItem> read_export_queue(const fs::path& storage) {
  return export_queue_items(read_json_file(storage / kQueueFile));
}

// For example, title "a" with the first Discord target from 75 to 90.4 seconds gives "a (discord
// 1.15-1.30)".
std::string export_name(std::string_view title, const ExportTarget& target, double start, double end) {
  return fmt::format("{} ({} {}-{})", title, target.name_label, min_sec_dotted(start), min_sec_dotted(end));
}

bool is_forbidden_name_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = decode_utf8_at(text, i, cp);
    // Steps over an undecodable byte, without which the loop would not advance.
    if (n == 0) n = 1;
    i += n;
    if (cp <= 31 || (cp >= 127 && cp <= 159)) return true;
    if (cp < 128 && std::string_view("\\/:*?\"<>|").find(char(cp)) != std::string_view::npos) return true;
  }
  return false;
}

Status queue_export_job(const ClipEntry& entry, const CutRange& cut, const std::optional<fs::path>& storage,
                        const fs::path& videos_folder, double now_ms) {
  if (!storage) return fail(kErrNoEngine);
  if (!entry.replay) return fail(kErrNoReplay);
  // Checked before kExportTargets is indexed; out stays empty for an unknown target and the job is
  // refused below.
  const bool has_target = cut.target < kExportTargets.size();
  const std::string out = has_target ? export_name(clip_title(entry.file_name), kExportTargets[cut.target], cut.start,
                                                   cut.end)
                                     : std::string();
  // The cut is in seconds of the video, the entry in milliseconds of the replay. Half a
  // millisecond of overshoot is allowed: for an entry of 60000–90000, an end of 30.0004 s passes
  // and 30.001 s does not.
  const bool range_ok = std::isfinite(cut.start) && std::isfinite(cut.end) && std::isfinite(entry.start) &&
                        std::isfinite(entry.end) && cut.end - cut.start >= 1 && cut.start < cut.end &&
                        cut.start >= 0 && cut.end * 1000 + entry.start <= entry.end + 0.5;
  if (!range_ok || !has_target || ends_blank_or_dot(out) || is_forbidden_name_char(out)) return fail(kErrBadRange);
  std::error_code ec;
  // The video must lie directly in the videos folder; a subfolder does not count.
  if (normal_folder(entry.path.parent_path()) != normal_folder(videos_folder) ||
      !fs::is_regular_file(fs::symlink_status(entry.path, ec)))
    return fail(kErrOutsideFolder);

  const ExportTarget& target = kExportTargets[cut.target];
  std::string replay_slashed = *entry.replay;
  std::replace(replay_slashed.begin(), replay_slashed.end(), '\\', '/');
  json job = json::object();
  job["replay"] = *entry.replay;
  // The part after the last separator of either kind, so "x\y.replay" gives "y.replay". The job's
  // "replay" keeps its own spelling.
  job["name"] = replay_slashed.substr(replay_slashed.rfind('/') == std::string::npos ? 0 : replay_slashed.rfind('/') + 1);
  const double start = std::min(cut.start * 1000 + entry.start, entry.end);
  job["start"] = start;
  // For an entry of 60000–90000, a cut of 5 to 20 seconds becomes 65000–80000. The end is trimmed
  // to the entry's, then held at least 1000 ms after the start, which can put it back over by the
  // tolerated fraction.
  job["end"] = std::max(std::min(cut.end * 1000 + entry.start, entry.end), start + 1000);
  job["made"] = std::max(std::floor(now_ms), 0.0);
  job["out"] = out;
  job["from"] = entry.file_name;
  if (target.quality) job["quality"] = target.quality;
  if (target.target_mb) job["targetMB"] = target.target_mb;

  // append_export_job takes job by value, so each round appends a fresh copy.
  return change_engine_file(*storage / kQueueFile, [&](json& doc) { return append_export_job(doc, job); });
}

// ---- [SECTION] Rename and delete ----

Status rename_clip_video(const ClipEntry& entry, std::string_view text, const std::optional<fs::path>& storage) {
  std::string cleaned;
  for (char c : text) {
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) cleaned += c;
  }
  // Trimmed after the removal, so a blank laid bare by it goes too: "a ?" becomes "a".
  const std::string name_text(unicode_trim(cleaned));
  if (name_text.empty()) return fail(kErrEmptyName);
  const std::string new_name = ascii_ends_with_ci(name_text, ".mp4") ? name_text : name_text + ".mp4";
  auto new_leaf = text_path(new_name);
  if (!new_leaf) return fail(new_leaf.error());
  const fs::path new_path = entry.path.parent_path() / *new_leaf;
  if (new_path == entry.path) return {};
  std::error_code ec;
  // symlink_status counts a link with no target as a taken name as well.
  if (fs::exists(fs::symlink_status(new_path, ec))) return fail(kErrNameTaken);
  // The video goes first: if this fails, its companions still match the old name.
  fs::rename(entry.path, new_path, ec);
  if (ec) return fail(file_error_text(ec));

  // The companions follow as far as they can; the video's rename stands.
  if (entry.thumbnail) {
    fs::path to = entry.thumbnail->parent_path() / *new_leaf;
    to.replace_extension("png");
    fs::rename(*entry.thumbnail, to, ec);
  }
  if (!storage || entry.file_name.empty()) return {};
  const std::string old_stem = clip_title(entry.file_name), new_stem = clip_title(new_name);
  for (const char* suffix : {"pc.wav", "mic.wav"}) {
    auto from = text_path(fmt::format("{}.{}", old_stem, suffix));
    auto to = text_path(fmt::format("{}.{}", new_stem, suffix));
    if (from && to) fs::rename(keep_folder(*storage) / *from, keep_folder(*storage) / *to, ec);
  }
  (void)change_engine_file(*storage / kIndexFile,
                           [&](json& doc) { return rename_index_entry(doc, entry.file_name, new_name); });
  // Reached even if the index could not be changed; the next scan then finds no facts under the
  // new name.
  return {};
}

Status delete_clip_video(const ClipEntry& entry, const std::optional<fs::path>& storage) {
  std::error_code ec;
  // Removing a file that is already gone is no error, so the companions of a vanished video are
  // still cleaned up.
  fs::remove(entry.path, ec);
  if (ec) return fail(file_error_text(ec));
  if (entry.thumbnail) fs::remove(*entry.thumbnail, ec);
  if (!storage || entry.file_name.empty()) return {};
  (void)change_engine_file(*storage / kIndexFile, [&](json& doc) { return remove_index_entries(doc, entry.file_name); });
  const std::string stem = clip_title(entry.file_name);
  for (const char* suffix : {"pc.wav", "mic.wav"}) {
    if (auto name = text_path(fmt::format("{}.{}", stem, suffix))) fs::remove(keep_folder(*storage) / *name, ec);
  }
  return {};
}

}  // namespace tl

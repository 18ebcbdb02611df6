// The library's readings and changes of the engine's two JSON files, apart
// from the files themselves: what a parsed clips-index.json says about a
// video, the rows of a parsed clips.json, and the index's rename and delete.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "clips/library.h"
#include "core/numbers.h"

namespace tl {

using nlohmann::json;

namespace {

// Lets callers look into documents of any shape: a non-object and an absent key both give nullptr.
// A key holding JSON null still gives a pointer, and the pointer is valid only while obj is left
// unchanged.
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A value of another type counts as absent, so get is never called on a non-string and cannot
// throw.
std::optional<std::string> text_member(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

double number_member(const json& obj, const char* key) {
  const json* v = member(obj, key);
  return v ? json_as_f64(*v) : 0;
}

// A player named "P1" with legends "X" and "Y" reads "P1 (X/Y)". Legends that are not text are
// skipped, and a missing name shows as "?".
std::string player_label(const json& p) {
  std::string name = text_member(p, "name").value_or("?");
  std::string legends;
  if (const json* l = member(p, "legends"); l && l->is_array()) {
    for (const json& v : *l) {
      if (!v.is_string()) continue;
      if (!legends.empty()) legends += "/";
      legends += v.get<std::string>();
    }
  }
  return legends.empty() ? name : fmt::format("{} ({})", name, legends);
}

std::optional<std::string> audio_label(const json& audio) {
  if (!audio.is_object()) return std::nullopt;
  std::optional<std::string> label;
  auto source = text_member(audio, "source");
  if (source == "pc") label = "som do PC";
  else if (source == "game") label = "som do jogo";
  const json* mic = member(audio, "mic");
  // Only a JSON true counts, not 1 or "true". With source "pc" it gives "som do PC + microfone";
  // with no known source, "microfone" alone.
  if (mic && mic->is_boolean() && mic->get<bool>()) label = label ? *label + " + microfone" : "microfone";
  return label;
}

std::string shortest_number(const json& v) {
  // Tested first because is_number_integer is also true for unsigned values, and one above the
  // signed range would not survive the int64_t reading.
  if (v.is_number_unsigned()) return fmt::format("{}", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("{}", v.get<std::int64_t>());
  return fmt::format("{}", v.get<double>());
}

json* clips_array(json& doc) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find("clips");
  return it != doc.end() && it->is_array() ? &*it : nullptr;
}

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

// Letter case counts here, unlike in the folder scan: "a.mp4.mp4" gives "a", while "a.MP4" stays
// whole.
std::string clip_title(std::string_view name) {
  while (name.size() >= 4 && name.substr(name.size() - 4) == ".mp4") name.remove_suffix(4);
  return std::string(name);
}

double json_as_f64(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // The plain decimal and exponent forms only: no blanks, no "inf" or "nan".
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return 0;
    // The character check lets malformed text such as "1-2" through, so a failed parse must still
    // end as 0.
    return parse_float(s).value_or(0);
  }
  return 0;
}

std::string format_min_sec(double seconds) {
  double r = std::round(seconds);
  std::uint64_t whole = 0;
  // Tested before the cast, which is undefined for a double out of range. NaN fails both
  // comparisons and prints "0:00". Halves round up, so 59.5 gives "1:00".
  if (r >= 18446744073709551615.0) whole = std::numeric_limits<std::uint64_t>::max();
  else if (r > 0) whole = static_cast<std::uint64_t>(r);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

void apply_index_facts(ClipEntry& e, const json& index) {
  const json* clips = member(index, "clips");
  if (!clips || !clips->is_array() || e.file_name.empty()) return;
  const json* item = nullptr;
  // Searched from the back, so the last of several elements naming the same file wins.
  for (auto it = clips->rbegin(); it != clips->rend() && !item; ++it) {
    if (text_member(*it, "file") == e.file_name) item = &*it;
  }
  if (!item) return;
  // An empty map name leaves the kNoMap default in place.
  if (auto map = text_member(*item, "map"); map && !map->empty()) e.map = *map;
  e.mode = text_member(*item, "mode").value_or("");
  if (const json* players = member(*item, "players"); players && players->is_array()) {
    for (const json& p : *players) {
      if (p.is_object()) e.players.push_back(player_label(p));
    }
  }
  // Without a replay the entry is still listed, but queue_export_job refuses to cut it.
  e.replay = text_member(*item, "replay");
  e.start = number_member(*item, "start");
  e.end = number_member(*item, "end");
  if (const json* v = member(*item, "audio")) e.audio = audio_label(*v);
  // Zero, negative or unreadable dates leave the file time set by the scan.
  if (double made = number_member(*item, "made"); made > 0) e.made = made;
  e.seconds = number_member(*item, "seconds");
}

std::vector<QueueItem> export_queue_items(const json& doc) {
  std::vector<QueueItem> out;
  const json* clips = member(doc, "clips");
  if (!clips || !clips->is_array()) return out;
  // Every element gives a row, so the panel matches the list's length; one that is not an object
  // shows as "?" and "clipe" with 0 seconds.
  for (const json& job : *clips) {
    QueueItem q;
    std::string name = text_member(job, "name").value_or("?");
    while (ends_with(name, ".replay")) name.resize(name.size() - 7);
    q.name = name;
    const json* mb = member(job, "targetMB");
    const json* quality = member(job, "quality");
    // The order matters: jobs from queue_export_job all carry "out", so testing that first would
    // label them all "corte". A quality of 720 gives "720p".
    if (mb && mb->is_number()) q.kind = fmt::format("Discord {} MB", shortest_number(*mb));
    else if (quality && quality->is_number()) q.kind = shortest_number(*quality) + "p";
    else if (text_member(job, "out")) q.kind = "corte";
    else q.kind = "clipe";
    // Job times are in milliseconds: 65000 to 80000 gives 15 seconds.
    q.seconds = (number_member(job, "end") - number_member(job, "start")) / 1000;
    out.push_back(std::move(q));
  }
  return out;
}

bool append_export_job(json& doc, json job) {
  json* clips = clips_array(doc);
  if (!clips) {
    // Replaces the whole document, other members included. This is also how a missing file gets
    // its first job.
    doc = json{{"version", 1}, {"clips", json::array()}};
    // Looked up again because the assignment replaced the array's owner.
    clips = clips_array(doc);
  }
  clips->push_back(std::move(job));
  return true;
}

bool rename_index_entry(json& doc, std::string_view old_file, std::string_view new_file) {
  json* clips = clips_array(doc);
  if (!clips || old_file.empty()) return false;
  const std::string old_stem = clip_title(old_file), new_stem = clip_title(new_file);
  for (json& item : *clips) {
    // An element without a text "file" compares unequal and is skipped.
    if (text_member(item, "file") != old_file) continue;
    item["file"] = new_file;
    if (auto audio = item.find("audio"); audio != item.end() && audio->is_object()) {
      for (auto [key, suffix] : {std::pair{"pc", "pc.wav"}, std::pair{"micFile", "mic.wav"}}) {
        // Only the ending is replaced and any folder before it stays: renaming "a" to "b" turns
        // "k/a.pc.wav" into "k/b.pc.wav". A value that does not end in the old stem and suffix is
        // left alone.
        auto value = text_member(*audio, key);
        const std::string old_end = fmt::format("{}.{}", old_stem, suffix);
        if (!value || !ends_with(*value, old_end)) continue;
        (*audio)[key] = fmt::format("{}{}.{}", value->substr(0, value->size() - old_end.size()), new_stem, suffix);
      }
    }
    return true;  // the first element that matched, and only it
  }
  return false;
}

bool remove_index_entries(json& doc, std::string_view file) {
  json* clips = clips_array(doc);
  if (!clips || file.empty()) return false;
  json kept = json::array();
  for (json& item : *clips) {
    if (text_member(item, "file") != file) kept.push_back(std::move(item));
  }
  // Equal sizes mean nothing matched. By then the elements have been moved into kept, so doc must
  // not be used after a false; change_engine_file drops it unwritten.
  if (kept.size() == clips->size()) return false;
  *clips = std::move(kept);
  return true;
}

}  // namespace tl

#pragma once
// The clip library: the videos the engine made in the videos folder, the
// facts clips-index.json keeps about them, the export queue clips.json, and
// the three card actions that change files (rename, delete, queue a cut).
//
// clips.json and clips-index.json belong to the engine too. Every change the
// launcher makes to them is one read-modify-write under one process lock,
// written to a temporary sibling and renamed over the file, and only after
// the file was read back unchanged (an engine write that came between starts
// the change over). A file that exists but does not parse is never replaced:
// the engine may be writing it, and its jobs must survive.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tl {

inline constexpr const char* kIndexFile = "clips-index.json";
inline constexpr const char* kQueueFile = "clips.json";
inline constexpr const char* kNoMap = "—";

// One video, newest first in the library.
struct ClipEntry {
  std::filesystem::path path;
  std::string file_name;  // empty when the name is not valid text
  std::string map = kNoMap;
  std::string mode;
  std::vector<std::string> players;  // "{name} ({legends})"
  std::optional<std::filesystem::path> thumbnail;
  std::optional<std::string> replay;
  double start = 0, end = 0;  // ms of the replay's timeline
  std::optional<std::string> audio;  // "som do PC", "som do jogo + microfone", ...
  double made = 0;                    // ms since 1970
  double seconds = 0;
  std::uint64_t size = 0;
};

// TAMBERLUNE_CLIPS_DIR when absolute and not on Z:, else
// <USERPROFILE>/Videos/Tamberlune Clips, else <data>/engine/Videos/Tamberlune Clips.
std::filesystem::path clips_folder();

// The file parsed; JSON null when it is missing, unreadable, not UTF-8 or not JSON.
nlohmann::json read_json_file(const std::filesystem::path& p);
// A number as it is; a numeric text parsed (0 when it does not); else 0.
double json_as_f64(const nlohmann::json& v);
// "{}:{:02}": minutes and seconds of the seconds rounded to whole ones
// (negative as 0, saturating past the unsigned 64-bit range).
std::string format_min_sec(double seconds);

// The file name without every trailing ".mp4".
std::string clip_title(std::string_view file_name);
// "dd/mm hh:mm" of ms since 1970 at UTC−3.
std::string clip_date_text(double made_ms);
// "{} KB" below 1 MiB, else "{:.1} MB".
std::string clip_size_text(std::uint64_t bytes);

// Lists the folder's .mp4 files (any letter case; plain files only), with
// the index's facts when storage is known, newest first (stable). Any thread.
std::vector<ClipEntry> scan_clip_library(const std::filesystem::path& folder,
                                         const std::optional<std::filesystem::path>& storage);

// ---- Export queue ----

struct QueueItem {
  std::string name, kind;
  double seconds = 0;
  bool operator==(const QueueItem&) const = default;
};
std::vector<QueueItem> read_export_queue(const std::filesystem::path& storage);

struct ExportTarget {
  const char* label;
  std::uint32_t quality;    // 0: none
  std::uint32_t target_mb;  // 0: none
  const char* name_label;
};
inline constexpr std::array<ExportTarget, 4> kExportTargets{{
    {"720P", 720, 0, "720p"},
    {"1080P", 1080, 0, "1080p"},
    {"DISCORD 10 MB", 0, 10, "discord"},
    {"DISCORD 25 MB", 0, 25, "discord 25MB"},
}};

// The cut editor's values.
struct CutRange {
  double start = 0, end = 0;  // seconds from the video's beginning
  std::size_t target = 1;
};

inline constexpr const char* kErrNoEngine = "a engine não está instalada";
inline constexpr const char* kErrNoReplay = "este clipe não tem o replay de origem";
inline constexpr const char* kErrBadRange = "intervalo ou nome do vídeo inválido";
inline constexpr const char* kErrOutsideFolder = "clipe fora da pasta de vídeos";
inline constexpr const char* kErrFileBusy = "o arquivo {} está sendo escrito pelo jogo; tente de novo em instantes";

// "{title} ({name label} {m.ss}-{m.ss})".
std::string export_name(std::string_view title, const ExportTarget& target, double start, double end);
// A control character or one of \ / : * ? " < > |.
bool is_forbidden_name_char(std::string_view text);

// Checks the range and appends the job to <storage>/clips.json. now_ms: the
// system clock. Window thread (it writes the file).
Status queue_export_job(const ClipEntry& entry, const CutRange& cut, const std::optional<std::filesystem::path>& storage,
                        const std::filesystem::path& videos_folder, double now_ms);

// ---- The two files' documents (pure) ----

// The facts the index's last element naming the entry's file gives it.
void apply_index_facts(ClipEntry& e, const nlohmann::json& index);
// The queue panel's rows of a parsed clips.json: none unless it has a "clips" list.
std::vector<QueueItem> export_queue_items(const nlohmann::json& doc);
// Appends a job; a document without a "clips" list starts over as version 1.
bool append_export_job(nlohmann::json& doc, nlohmann::json job);
// The first element naming old_file gets new_file, its kept sound names
// following the stem; false when none named it.
bool rename_index_entry(nlohmann::json& doc, std::string_view old_file, std::string_view new_file);
// Removes every element naming the file; false when none did.
bool remove_index_entries(nlohmann::json& doc, std::string_view file);

// ---- Card actions ----

inline constexpr const char* kErrEmptyName = "nome vazio";
inline constexpr const char* kErrNameTaken = "já existe um clipe com esse nome";

// Renames the video, its thumbnail, its kept sound files and its index entry.
Status rename_clip_video(const ClipEntry& entry, std::string_view text, const std::optional<std::filesystem::path>& storage);
// Deletes the video; then, best effort, its thumbnail, index entries and kept sound files.
Status delete_clip_video(const ClipEntry& entry, const std::optional<std::filesystem::path>& storage);

}  // namespace tl

/*
 * Checks each linked palette id against the saved palettes, the engine's and launcher's log lines
 * and the ids in estado.json. collect_community_diagnostics gathers the community lines, loads
 * palettes and ids once, then calls palette_object for each linked id, which picks out that
 * palette's lines, derives its status and errors from them and returns a JSON object. Lines travel
 * as views into the caller's texts and become strings only in the result, so those texts must stay
 * alive during the call but not after it.
 */
#include "report/diagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "comunidade/store.h"
#include "core/files.h"
#include "core/json.h"
#include "core/unicode.h"
#include "report/report_files.h"
#include "report/scrub.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCommunityLogLines = 80;
constexpr std::size_t kErrorLinesKept = 6;
constexpr std::uint64_t kStateReadBytes = 1024 * 1024;

// The first text finds a registration line; the second, with its trailing space, marks where the
// colour number starts. A line that ends right after "colour" matches only the first and is shown
// as "?".
constexpr std::string_view kRegistered = "registered as colour";
constexpr std::string_view kRegisteredAs = "registered as colour ";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The first word of text between white space; "" when there is none.
std::string_view first_word(std::string_view text) {
  std::size_t i = 0, start = std::string_view::npos;
  while (i < text.size()) {
    char32_t cp;
    std::size_t n = decode_utf8_at(text, i, cp);
    bool space = n != 0 && is_unicode_space(cp);
    // A byte that does not decode counts as one non-space character, so the scan still moves on.
    if (n == 0) n = 1;
    if (space && start != std::string_view::npos) return text.substr(start, i - start);
    if (!space && start == std::string_view::npos) start = i;
    i += n;
  }
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Where the game stands with a palette, from the engine's lines about it.
std::string game_status(const std::vector<std::string_view>& lines, std::string_view engine_text) {
  // Searched from the back, so the last collected registration decides: "registered as colour 57
  // ok" gives "registrada como cor 57".
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!contains(*it, kRegistered)) continue;
    std::string_view word;
    if (std::size_t at = it->find(kRegisteredAs); at != std::string_view::npos) {
      std::string_view rest = it->substr(at + kRegisteredAs.size());
      word = first_word(rest.substr(0, rest.find(kRegisteredAs)));
    }
    return fmt::format("registrada como cor {}", word.empty() ? "?" : word);
  }
  // Without a registration, this engine line separates a run that had community colours on from no
  // sign of such a run.
  if (contains(engine_text, "community colours on")) return "não registrada na última abertura";
  return "jogo ainda não abriu com ela";
}

// The "ids" object of estado.json (the engine's colour ids), or null.
nlohmann::json game_ids(const fs::path& storage) {
  // Each failure on the way, from an unreadable file to an "ids" that is no object, ends in null,
  // and palette_object then reports a null game_id.
  auto text = read_file_head(storage / "comunidade" / "estado.json", kStateReadBytes);
  if (!text) return nullptr;
  auto doc = parse_json(*text);
  if (!doc.is_object()) return nullptr;
  auto ids = doc.find("ids");
  return ids != doc.end() && ids->is_object() ? *ids : nlohmann::json(nullptr);
}

// palette is null for a linked id without a saved palette; its object is still built, with zeros
// and empty texts. The space after the id in the search text keeps "abc" from matching lines about
// "abcd".
nlohmann::json palette_object(const fs::path& storage, const std::string& id, const LocalPalette* palette,
                              std::string_view engine_text, std::string_view launcher_tail,
                              const nlohmann::json& ids, const std::vector<std::string>& extra_words) {
  // The engine's lines about this palette, by id and by name.
  auto lines = lines_containing(engine_text, fmt::format("comunidade: {} ", id));
  if (palette && !palette->name.empty()) {
    for (auto l : lines_containing(engine_text, fmt::format("comunidade: {} ", palette->name))) lines.push_back(l);
    for (auto l : lines_containing(engine_text, fmt::format("the colour {}", palette->name))) lines.push_back(l);
  }

  std::vector<std::string> errors;
  for (auto l : lines)
    if (contains(l, "not ") || contains(l, "refused") || contains(l, "skipped"))
      errors.push_back(scrub_personal_data(l, extra_words));
  // The launcher's lines are searched by mod number, so a palette without a positive one gets
  // none. The spaces around the plain number keep 12 from matching inside 123.
  if (palette && palette->mod > 0) {
    std::string by_name = fmt::format("mod-{}", palette->mod), by_number = fmt::format(" {} ", palette->mod);
    for (auto l : lines_containing(launcher_tail, "comunidade:"))
      if (contains(l, by_name) || contains(l, by_number)) errors.push_back(scrub_personal_data(l, extra_words));
  }
  // Runs after scrubbing, so neighbouring lines that differed only in scrubbed parts also merge.
  // Repeats further apart stay.
  errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
  // Keeps the first six, so engine lines take precedence over the launcher's, which were added
  // last.
  if (errors.size() > kErrorLinesKept) errors.resize(kErrorLinesKept);
  std::string joined;
  for (std::size_t i = 0; i < errors.size(); ++i) joined += (i ? " | " : "") + errors[i];

  fs::path file = storage / "comunidade" / "cores" / (id + ".json");
  std::error_code ec;
  bool regular = fs::is_regular_file(file, ec);
  bool exists = fs::exists(file, ec);
  // "ok" needs both a regular file and a loaded palette. A file that is there but gave no palette,
  // or a folder of that name, is "arquivo inválido".
  const char* file_text = regular && palette ? "ok" : exists ? "arquivo inválido" : "arquivo não existe";

  nlohmann::json game_id = nullptr;
  if (ids.is_object())
    if (auto it = ids.find(id); it != ids.end()) game_id = *it;

  return nlohmann::json{
      {"key", id},
      {"id", palette ? palette->mod : 0},
      {"name", palette ? scrub_personal_data(palette->name, extra_words) : ""},
      {"version", palette ? palette->version : 0},
      {"source", palette ? palette->source : ""},
      {"legend", palette ? palette->legend : 0},
      {"on", true},
      {"file_ok", regular && palette},
      {"file", file_text},
      {"game_id", std::move(game_id)},
      {"game", game_status(lines, engine_text)},
      {"errors", std::move(joined)},
  };
}

}  // namespace

std::vector<std::string_view> lines_containing(std::string_view text, std::string_view needle) {
  std::vector<std::string_view> out;
  for (auto line : split_lines(text))
    if (contains(line, needle)) out.push_back(line);
  return out;
}

CommunityDiagnostics collect_community_diagnostics(const fs::path& storage, std::string_view engine_text,
                                                   std::string_view launcher_tail,
                                                   const std::vector<std::string>& extra_words) {
  CommunityDiagnostics d;
  auto community = lines_containing(engine_text, "comunidade");
  for (auto l : lines_containing(launcher_tail, "comunidade")) community.push_back(l);
  if (!community.empty()) {
    // Cuts from the front, where the engine's lines are: with 70 engine and 30 launcher lines, the
    // first 20 engine lines go. The size check keeps end() - 80 inside the vector.
    if (community.size() > kCommunityLogLines)
      community.erase(community.begin(), community.end() - std::ptrdiff_t(kCommunityLogLines));
    d.log = join_lines(community);
  }

  const std::vector<LocalPalette> palettes = list_local_palettes(storage);
  const std::vector<std::string> linked = linked_palette_ids(storage);
  // estado.json is read once for all the objects, and not at all when nothing is linked.
  const nlohmann::json ids = linked.empty() ? nlohmann::json(nullptr) : game_ids(storage);
  for (const auto& id : linked) {
    auto it = std::find_if(palettes.begin(), palettes.end(), [&](const LocalPalette& p) { return p.id == id; });
    d.cores.push_back(palette_object(storage, id, it == palettes.end() ? nullptr : &*it, engine_text, launcher_tail,
                                     ids, extra_words));
  }
  d.cores_desligadas = std::uint64_t(std::count_if(palettes.begin(), palettes.end(), [&](const LocalPalette& p) {
    return std::find(linked.begin(), linked.end(), p.id) == linked.end();
  }));
  return d;
}

}  // namespace tl

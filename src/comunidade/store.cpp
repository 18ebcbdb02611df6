#include "comunidade/store.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/files.h"
#include "core/folders.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "platform/file_io.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kStateFileMax = 1024u * 1024u;  // estado.json: 20 links, 12 colours and the engine's ids
constexpr std::uint64_t kStoredPaletteFileMax = 64u * 1024u;  // a stored palette: its 16 KiB text and the metadata
constexpr std::uint64_t kTokenFileMax = 4096u;  // token.txt: one hexadecimal line

constexpr const char* kLinkLimit = "Limite de {} cores ligadas. Desligue alguma antes.";
constexpr const char* kPaletteGone = "Essa cor não está mais no PC.";
constexpr const char* kBadFileName = "Nome de arquivo inválido.";
constexpr const char* kNotUtf8 = "O arquivo não é um texto UTF-8.";
constexpr const char* kStateUnreadable =
    "Não deu para ler o estado das cores (estado.json); tente de novo em instantes.";
constexpr const char* kDefaultName = "Minha cor";

// Serialises the launcher's own read-modify-writes of estado.json, so that
// two of its threads never lose each other's change. The engine's writes
// can still fall between our read and our rename; that window is kept short.
std::mutex g_state_mu;

// A state file that does not parse may be one the engine is writing: it gets
// this many reads, this far apart, before a change is refused.
constexpr int kStateReads = 3;
constexpr auto kStateReadPause = std::chrono::milliseconds(30);

fs::path community_dir(const fs::path& storage) { return storage / "comunidade"; }
fs::path state_path(const fs::path& storage) { return community_dir(storage) / "estado.json"; }
fs::path cores_dir(const fs::path& storage) { return community_dir(storage) / "cores"; }

std::int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, ms.count());
}

// The members estado.json must have, of the right types; others stay.
void normalise_state(CommunityState& state) {
  if (!state.is_object()) state = nlohmann::json::object();
  if (auto it = state.find("on"); it == state.end() || !it->is_array()) state["on"] = nlohmann::json::array();
  if (auto it = state.find("ids"); it == state.end() || !it->is_object()) state["ids"] = nlohmann::json::object();
  if (auto it = state.find("recent"); it == state.end() || !it->is_array()) state["recent"] = nlohmann::json::array();
}

std::optional<nlohmann::json> read_json_file(const fs::path& p) {
  auto text = read_file(p, kStateFileMax);
  if (!text) return std::nullopt;
  auto doc = parse_json(*text);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// What one read of the state file for a change found.
enum class StateFile { Missing, Parsed, Broken, Unreadable };

StateFile read_state_file(const fs::path& p, CommunityState& out) {
  std::error_code ec;
  if (!fs::exists(p, ec) && !ec) return StateFile::Missing;
  auto text = read_file(p, kStateFileMax);
  if (!text) {
    // Too large, or no regular file: no later read will make it a state.
    auto st = fs::status(p, ec);
    if (!ec && (!fs::is_regular_file(st) || fs::file_size(p, ec) > kStateFileMax)) return StateFile::Broken;
    return StateFile::Unreadable;
  }
  auto doc = parse_json(*text);
  if (doc.is_discarded()) return StateFile::Broken;
  out = std::move(doc);
  return StateFile::Parsed;
}

std::mutex g_notice_mu;
std::optional<std::string> g_set_aside_notice;

// estado.json.broken-20261219T184809Z: beside the original, never deleted.
fs::path set_aside_name(const fs::path& p) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string stamp = fmt::format(".broken-{:%Y%m%dT%H%M%S}Z", now);
  fs::path aside = p;
  aside += stamp;
  // Two in one second: the earlier one stays too.
  std::error_code ec;
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 100; ++n) {
    aside = p;
    aside += fmt::format("{}-{}", stamp, n);
  }
  return aside;
}

// The state for a change: a missing file is the empty state. A file that
// cannot be read or parsed may be one the engine is writing: it gets a few
// reads. One that stays broken is kept beside under another name and the
// change goes on from the empty state; one that cannot be read at all is an
// error, so that it is never replaced by a state that lost what the engine
// keeps in it.
Result<CommunityState> read_state_for_change(const fs::path& storage) {
  const fs::path p = state_path(storage);
  StateFile last = StateFile::Unreadable;
  for (int attempt = 0; attempt < kStateReads; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kStateReadPause);
    CommunityState doc;
    last = read_state_file(p, doc);
    if (last == StateFile::Missing) {
      CommunityState empty;
      normalise_state(empty);
      return empty;
    }
    if (last == StateFile::Parsed) {
      normalise_state(doc);
      return doc;
    }
  }
  if (last != StateFile::Broken) return fail(kStateUnreadable);
  const fs::path aside = set_aside_name(p);
  if (rename_over(p, aside)) return fail(kStateUnreadable);
  {
    std::lock_guard lock(g_notice_mu);
    g_set_aside_notice = fmt::format(fmt::runtime(kStateSetAside), path_text(aside.filename()));
  }
  CommunityState empty;
  normalise_state(empty);
  return empty;
}

Status write_state(const fs::path& storage, const CommunityState& state) {
  std::error_code ec;
  fs::create_directories(community_dir(storage), ec);
  if (ec) return fail(error_code_text(ec));
  return write_file_atomic(state_path(storage),
                           state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// One read-modify-write of estado.json under the lock. change returns
// whether it changed the state (nothing is written otherwise) or an error.
Status change_state(const fs::path& storage, const std::function<Result<bool>(CommunityState&)>& change) {
  std::lock_guard lock(g_state_mu);
  auto state = read_state_for_change(storage);
  if (!state) return fail(state.error());
  auto changed = change(*state);
  if (!changed) return fail(changed.error());
  if (!*changed) return {};
  return write_state(storage, *state);
}

std::vector<std::string> linked_ids_of(const CommunityState& state) {
  std::vector<std::string> out;
  for (const auto& v : state["on"])
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::vector<std::uint32_t> recent_of(const CommunityState& state) {
  std::vector<std::uint32_t> out;
  for (const auto& v : state["recent"]) {
    if (v.is_number_unsigned()) out.push_back(static_cast<std::uint32_t>(v.get<std::uint64_t>() & 0xFFFFFF));
    else if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
      out.push_back(static_cast<std::uint32_t>(v.get<std::int64_t>() & 0xFFFFFF));
  }
  return out;
}

// A metadata number as a signed 64-bit value: integers as they are (larger
// ones saturated), other numbers truncated toward zero and saturated, not a
// number and other types 0.
std::int64_t meta_i64(const nlohmann::json& meta, const char* key) {
  if (!meta.is_object()) return 0;
  auto it = meta.find(key);
  if (it == meta.end()) return 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (it->is_number_unsigned()) {
    const std::uint64_t u = it->get<std::uint64_t>();
    return u > std::uint64_t(kMax) ? kMax : std::int64_t(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return kMax;
    if (d <= -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(d);  // truncates toward zero
  }
  return 0;
}

std::string meta_text(const nlohmann::json& meta, const char* key, std::string_view fallback) {
  if (meta.is_object())
    if (auto it = meta.find(key); it != meta.end() && it->is_string()) return it->get<std::string>();
  return std::string(fallback);
}

double meta_f64(const nlohmann::json& meta, const char* key) {
  if (meta.is_object())
    if (auto it = meta.find(key); it != meta.end() && it->is_number()) return it->get<double>();
  return 0;
}

}  // namespace

CommunityState load_community_state(const fs::path& storage) {
  CommunityState state = read_json_file(state_path(storage)).value_or(nlohmann::json::object());
  normalise_state(state);
  return state;
}

Result<std::string> save_palette_file(const fs::path& storage, const PaletteToSave& palette) {
  const std::int64_t now = now_ms();
  std::string id;
  if (palette.id && !palette.id->empty()) id = *palette.id;
  else if (palette.source == "baixada" && palette.mod >= 1) id = fmt::format("mod-{}", palette.mod);
  else id = fmt::format("minha-{}", now);
  if (id.find_first_of("/\\.") != std::string::npos) return fail(kBadFileName);

  nlohmann::json meta = {{"source", palette.source}, {"mod", palette.mod},       {"version", palette.version},
                         {"author", palette.author}, {"legend", palette.legend}, {"at", std::uint64_t(now)}};
  std::error_code ec;
  fs::create_directories(cores_dir(storage), ec);
  if (ec) return fail(error_code_text(ec));
  const std::string text = write_palette_json(cut_to_chars(palette.name, kPaletteNameMax), palette.colours, meta);
  // Through a temporary sibling, so that the engine never reads half a file.
  auto file = text_path(id + ".json");
  if (!file) return fail(file.error());
  if (auto st = write_file_atomic(cores_dir(storage) / *file, text); !st) return fail(st.error());
  return id;
}

std::vector<LocalPalette> list_local_palettes(const fs::path& storage) {
  std::vector<LocalPalette> out;
  std::error_code ec;
  fs::directory_iterator it(cores_dir(storage), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string file = path_text(it->path().filename());
    std::error_code type_ec;
    if (!file.ends_with(".json") || !it->is_regular_file(type_ec)) continue;
    auto text = read_file(it->path(), kStoredPaletteFileMax);
    if (!text || !is_valid_utf8(*text)) continue;
    auto parsed = parse_palette(*text);
    if (!parsed) continue;

    std::string_view body = *text;
    while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    nlohmann::json meta;
    auto doc = parse_json(body);
    if (doc.is_object())
      if (auto m = doc.find("tamberlune"); m != doc.end()) meta = *m;

    LocalPalette p;
    p.id = file.substr(0, file.size() - 5);
    p.name = std::move(parsed->name);
    p.source = meta_text(meta, "source", "criada");
    p.author = meta_text(meta, "author", "");
    p.colours = parsed->colours;
    p.mod = meta_i64(meta, "mod");
    p.version = meta_i64(meta, "version");
    p.legend = meta_i64(meta, "legend");
    p.at = meta_f64(meta, "at");
    p.file_size = text->size();
    out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LocalPalette& a, const LocalPalette& b) { return std::strong_order(a.at, b.at) > 0; });
  return out;
}

const LocalPalette* find_local_palette(const std::vector<LocalPalette>& palettes, std::int64_t mod) {
  for (const auto& p : palettes)
    if (p.mod == mod) return &p;
  return nullptr;
}

Result<ImportedPalette> import_palette_file(const fs::path& storage, const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return fail(error_code_text(ec));
  if (size > kPaletteFileMax) return fail(kPaletteTooLarge);
  auto text = read_file(file, kPaletteFileMax);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail(kNotUtf8);
  auto parsed = parse_palette(*text);
  if (!parsed) return fail(parsed.error());

  std::string name;
  if (!unicode_trim(parsed->name).empty()) name = parsed->name;
  else if (file.has_filename()) name = cut_to_chars(path_text(file.stem()), kPaletteNameMax);
  else name = kDefaultName;

  PaletteToSave save;
  save.name = name;
  save.colours = parsed->colours;
  auto id = save_palette_file(storage, save);
  if (!id) return fail(id.error());
  return ImportedPalette{std::move(*id), std::move(name)};
}

Status set_palette_linked(const fs::path& storage, std::string_view id, bool linked) {
  return change_state(storage, [&](CommunityState& state) -> Result<bool> {
    std::vector<std::string> ids = linked_ids_of(state);
    const bool present = std::ranges::find(ids, id) != ids.end();
    if (linked == present) return false;
    if (linked) {
      if (ids.size() >= kMaxLinkedPalettes) return fail(fmt::format(fmt::runtime(kLinkLimit), kMaxLinkedPalettes));
      std::error_code ec;
      auto file = text_path(std::string(id) + ".json");
      if (!file || !fs::is_regular_file(cores_dir(storage) / *file, ec)) return fail(kPaletteGone);
      ids.emplace_back(id);
    } else {
      std::erase(ids, id);
    }
    state["on"] = ids;
    return true;
  });
}

std::vector<std::string> linked_palette_ids(const fs::path& storage) {
  return linked_ids_of(load_community_state(storage));
}

void push_recent_colour(const fs::path& storage, std::uint32_t colour) {
  (void)change_state(storage, [&](CommunityState& state) -> Result<bool> {
    std::vector<std::uint32_t> recent = recent_of(state);
    std::erase(recent, colour);
    recent.insert(recent.begin(), colour);
    if (recent.size() > kMaxRecentColours) recent.resize(kMaxRecentColours);
    state["recent"] = recent;
    return true;
  });
}

std::vector<std::uint32_t> recent_colours(const fs::path& storage) { return recent_of(load_community_state(storage)); }

std::optional<std::string> read_account_token(const fs::path& storage) {
  auto text = read_file(community_dir(storage) / "token.txt", kTokenFileMax);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  std::string_view token = unicode_trim(*text);
  const bool hex = std::ranges::all_of(token, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (token.size() < 16 || !hex) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> take_state_set_aside_notice() {
  std::lock_guard lock(g_notice_mu);
  return std::exchange(g_set_aside_notice, std::nullopt);
}

}  // namespace tl

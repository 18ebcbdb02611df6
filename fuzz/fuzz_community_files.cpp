// The palette store's files in a storage folder of its own, written by the
// engine, other tools or a broken disk. The first byte picks the file that
// gets the rest of the bytes:
//   0  comunidade/estado.json: it reads as an object with "on", "ids" and
//      "recent" of their types, the linked ids and recent colours stay within
//      their kinds, and a colour pushed onto a state that parses comes first;
//   1  a stored palette cores/minha-1.json with its "tamberlune" metadata
//      member: its row keeps a name of at most 32 characters;
//   2  estado.json as a manual report's palette diagnostics read it, beside
//      a good palette file, with the same bytes as the engine's lines.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "comunidade/palette.h"
#include "comunidade/store.h"
#include "core/json.h"
#include "core/unicode.h"
#include "report/diagnostics.h"

namespace fs = std::filesystem;

namespace {

fs::path g_storage;

std::string g_good_palette;

void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

fs::path state_file() { return g_storage / "comunidade" / "estado.json"; }
fs::path palette_file() { return g_storage / "comunidade" / "cores" / "minha-1.json"; }

void state(std::string_view in) {
  put(state_file(), in);
  const auto st = tl::load_community_state(g_storage);
  if (!st.is_object() || !st["on"].is_array() || !st["ids"].is_object() || !st["recent"].is_array()) std::abort();
  for (std::uint32_t c : tl::recent_colours(g_storage))
    if (c > 0xFFFFFF) std::abort();
  (void)tl::linked_palette_ids(g_storage);
  // A broken file is re-read over a pause before it is set aside: only the
  // changes of a state that parses are fuzzed, to keep the runs fast.
  if (tl::parse_json(in).is_discarded()) return;
  tl::push_recent_colour(g_storage, 0x12AB34);
  const auto recent = tl::recent_colours(g_storage);
  if (recent.empty() || recent.front() != 0x12AB34 || recent.size() > tl::kMaxRecentColours) std::abort();
  (void)tl::set_palette_linked(g_storage, "minha-1", false);
}

void palette(std::string_view in) {
  put(palette_file(), in);
  for (const auto& p : tl::list_local_palettes(g_storage)) {
    if (!tl::is_valid_utf8(p.name) || tl::code_point_count(p.name) > tl::kPaletteNameMax) std::abort();
    if (p.source.empty()) std::abort();
  }
}

void diagnostics(std::string_view in) {
  put(state_file(), in);
  put(palette_file(), g_good_palette);
  const auto d = tl::collect_community_diagnostics(g_storage, in, in, {"segredo"});
  for (const auto& core : d.cores)
    (void)core.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_community_files.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_storage = pattern;
  g_good_palette = tl::write_palette_json(
      "Pôr do sol", tl::PaletteColours{},
      nlohmann::json{{"source", "baixada"}, {"mod", 7}, {"version", 2}, {"author", "ana"}, {"legend", 3}, {"at", 1.5e12}});
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_storage, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::error_code ec;
  fs::remove_all(g_storage / "comunidade", ec);
  switch (data[0] % 3) {
    case 0: state(in); break;
    case 1: palette(in); break;
    default: diagnostics(in); break;
  }
  return 0;
}

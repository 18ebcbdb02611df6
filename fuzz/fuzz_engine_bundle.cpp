// The engine package (".tle") as the launcher finds and names it: the first
// line is engine_bundle_url, the other lines name files in a pack folder of
// its own. The package chosen is a regular file of the folder, the one the
// address names when that one is there; the candidates' order is a strict
// one; the update's download name for the address never leaves the folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "core/settings.h"
#include "engine/bundle.h"
#include "updates/update_downloads.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;

std::vector<std::string_view> lines_of(std::string_view in) {
  std::vector<std::string_view> out;
  while (!in.empty() && out.size() < 12) {
    const std::size_t nl = in.find('\n');
    out.push_back(in.substr(0, nl));
    if (nl == std::string_view::npos) break;
    in.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_engine_bundle.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_root = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lines.empty()) return 0;
  const std::string_view address = lines[0];

  const std::string name = tl::bundle_file_name(address);
  if (!name.ends_with(".tle") || name.find_first_of("/\\:") != std::string::npos || name.find('\0') != std::string::npos)
    std::abort();

  std::error_code ec;
  const fs::path dir = g_root / "packs";
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  std::vector<fs::path> files;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view file = lines[i];
    if (file.empty() || file == "." || file == ".." || file.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
      continue;
    auto path = tl::text_path(file);
    if (!path) continue;
    if (std::ofstream(dir / *path).good()) files.push_back(dir / *path);
  }

  for (const auto& a : files) {
    if (tl::compare_bundle_candidates(a, a)) std::abort();
    for (const auto& b : files)
      if (tl::compare_bundle_candidates(a, b) && tl::compare_bundle_candidates(b, a)) std::abort();
    (void)tl::bundle_name_key(a);
  }

  tl::Settings settings;
  tl::set_setting(settings, "engine_bundle_url", std::string(address));
  const auto chosen = tl::find_engine_bundle_in(settings, {dir});
  if (chosen) {
    if (chosen->parent_path() != dir || !fs::is_regular_file(*chosen, ec)) std::abort();
  } else {
    for (const auto& f : files)
      if (f.extension() == ".tle") std::abort();
  }
  return 0;
}

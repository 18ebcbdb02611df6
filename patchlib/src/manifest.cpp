/*
 * Wraps the JSON reader's manifest errors in a Portuguese prefix, keeps one process-wide pack
 * count behind a mutex, and joins relative links to a base address.
 */
#include "patchlib/manifest.h"

#include <fmt/format.h>

#include <mutex>

#include "json_reader.h"

namespace tl {
namespace {

constexpr const char* kManifestError = "manifesto: {}";
constexpr const char* kNotReadYet = "não lido ainda";

std::mutex g_stat_lock;
// Empty until the first set_manifest_stat, so a count of 0 stays distinct from nothing read.
std::optional<std::size_t> g_stat;  // guarded by g_stat_lock

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view bytes) {
  auto m = json::read_manifest(bytes);
  if (!m) return std::unexpected(fmt::format(fmt::runtime(kManifestError), m.error()));
  return m;
}

void set_manifest_stat(std::size_t pack_count) {
  std::lock_guard lock(g_stat_lock);
  g_stat = pack_count;
}

std::optional<std::size_t> read_manifest_stat() {
  std::lock_guard lock(g_stat_lock);
  return g_stat;
}

std::string manifest_stat_text() {
  const auto n = read_manifest_stat();
  return n ? std::to_string(*n) : std::string(kNotReadYet);
}

// A relative href replaces what follows base's last slash, its own leading slashes dropped:
// data/list.json with /a.pack gives data/a.pack.
std::string resolve_url(std::string_view base, std::string_view href) {
  if (href.find("://") != std::string_view::npos) return std::string(href);
  const std::size_t slash = base.rfind('/');
  if (slash == std::string_view::npos) return std::string(href);
  while (href.starts_with('/')) href.remove_prefix(1);
  return fmt::format("{}/{}", base.substr(0, slash), href);
}

}  // namespace tl

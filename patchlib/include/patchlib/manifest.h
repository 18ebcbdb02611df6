#pragma once
// The signed update manifest: its records, the reader, the process-wide pack
// count of the last verified manifest and address resolution.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patchlib/release_notes.h"

namespace tl {

inline constexpr std::size_t kManifestMaxBytes = 4194304;  // 4 MiB body cap of the fetch
inline constexpr std::size_t kManifestSigMaxBytes = 4096;  // cap of the ".sig" file
inline constexpr const char* kManifestSigUrl = "{}.sig";   // signature address template

struct LauncherRelease {
  std::string version;
  std::string windows_url;
  std::string windows_sha256;
  std::string linux_url;
  std::string linux_sha256;
};

struct Server {
  std::string host;
  std::uint16_t port = 0;
  std::string status_url;
};

struct PackRef {
  std::string url;
  std::string sha256;
};

struct Manifest {
  std::optional<LauncherRelease> launcher;
  std::optional<Server> server;
  std::vector<PackRef> packs;
  std::vector<Release> changelog;
  std::optional<PackRef> engine_bundle;
  std::optional<LauncherRelease> engine_builder;
  std::vector<Release> upcoming;
};

// Reads the manifest body (after its signature passed); the error is
// "manifesto: {}" around the JSON reader's message.
std::expected<Manifest, std::string> read_manifest(std::string_view bytes);

// Records the pack count of a manifest that was verified and read. Any thread.
void set_manifest_stat(std::size_t pack_count);

// The pack count of the last verified manifest, none before the first. Any thread.
std::optional<std::size_t> read_manifest_stat();

// read_manifest_stat() for log lines: the number, or "não lido ainda".
std::string manifest_stat_text();

// href unchanged when it holds "://" or base has no "/"; else base up to its
// last "/", then "/", then href without its leading slashes.
std::string resolve_url(std::string_view base, std::string_view href);

}  // namespace tl

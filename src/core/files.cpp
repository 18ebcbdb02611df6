#include "core/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <system_error>

#include "core/paths.h"
#include "core/unicode.h"
#include "platform/fs.h"

namespace tl {

Result<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(fmt::format("não foi possível abrir {}", path_text(p)));
  // A folder opens fine and then throws from the first read.
  try {
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(fmt::format("não foi possível ler {}", path_text(p)));
    return out;
  } catch (const std::exception&) {
    return fail(fmt::format("não foi possível ler {}", path_text(p)));
  }
}

Result<std::string> read_text_file(const std::filesystem::path& p) {
  auto bytes = read_file(p);
  if (bytes && !is_valid_utf8(*bytes)) return fail(fmt::format(fmt::runtime(kNotUtf8File), path_text(p)));
  return bytes;
}

namespace {

// Reads up to max_bytes from `from` bytes before the end (or from the start).
Result<std::string> read_file_part(const std::filesystem::path& p, std::uint64_t max_bytes, bool tail) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return fail(fmt::format("não foi possível abrir {}", path_text(p)));
  auto unreadable = [&] { return fail(fmt::format("não foi possível ler {}", path_text(p))); };
  try {
    std::uint64_t want = max_bytes;
    if (tail) {
      in.seekg(0, std::ios::end);
      auto size = in.tellg();
      if (!in || size < 0) return unreadable();
      std::uint64_t total = static_cast<std::uint64_t>(size);
      if (total < want) want = total;
      in.seekg(static_cast<std::streamoff>(total - want), std::ios::beg);
      if (!in) return unreadable();
    }
    std::string out;
    constexpr std::uint64_t kBlock = 64 * 1024;
    while (out.size() < want) {
      std::size_t before = out.size();
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, want - before));
      out.resize(before + n);
      in.read(out.data() + before, static_cast<std::streamsize>(n));
      out.resize(before + static_cast<std::size_t>(in.gcount()));
      if (!in) break;
    }
    if (in.bad()) return unreadable();
    return out;
  } catch (const std::exception&) {
    // A folder opens fine and then throws from the first read.
    return unreadable();
  }
}

}  // namespace

Result<std::string> read_file_head(const std::filesystem::path& p, std::uint64_t max_bytes) {
  return read_file_part(p, max_bytes, false);
}

Result<std::string> read_file_tail(const std::filesystem::path& p, std::uint64_t max_bytes) {
  return read_file_part(p, max_bytes, true);
}

Status write_file_atomic(const std::filesystem::path& p, std::string_view bytes,
                         const std::filesystem::path& tmp_given) {
  std::filesystem::path tmp = tmp_given.empty() ? std::filesystem::path(p.native() + std::filesystem::path(".tmp").native())
                                                : tmp_given;
  if (auto st = write_and_sync(tmp, bytes); !st) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return st;
  }
  if (auto st = replace_file(tmp, p); !st) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return st;
  }
  return {};
}

}  // namespace tl

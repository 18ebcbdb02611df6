#include "core/files.h"

#include <fmt/format.h>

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

#include "platform/fs.h"

#include <windows.h>

#include <fmt/format.h>

#include "core/paths.h"

namespace tl {

Status write_and_sync(const std::filesystem::path& p, std::string_view bytes) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(fmt::format("não foi possível criar {} (erro {})", path_text(p), GetLastError()));
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : DWORD(left);
    DWORD wrote = 0;
    if (!WriteFile(h, at, chunk, &wrote, nullptr)) {
      DWORD e = GetLastError();
      CloseHandle(h);
      return fail(fmt::format("não foi possível gravar {} (erro {})", path_text(p), e));
    }
    at += wrote;
    left -= wrote;
  }
  BOOL ok = FlushFileBuffers(h);
  DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) return fail(fmt::format("não foi possível gravar {} (erro {})", path_text(p), e));
  return {};
}

Status sync_file(const std::filesystem::path& p) {
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(fmt::format("não foi possível abrir {} (erro {})", path_text(p), GetLastError()));
  BOOL ok = FlushFileBuffers(h);
  DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) return fail(fmt::format("não foi possível gravar {} (erro {})", path_text(p), e));
  return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(fmt::format("não foi possível substituir {} (erro {})", path_text(to), GetLastError()));
  return {};
}

}  // namespace tl

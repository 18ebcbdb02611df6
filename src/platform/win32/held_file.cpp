/*
 * Keeps a file open so that its bytes stay the same while it is hashed, has its signature checked
 * and is moved into place. After open, the steps work on the handle rather than looking the path
 * up again, and is_at ties the handle back to a name when that is needed. The handle is an
 * integer, with kClosed for none, and is closed by the destructor.
 */
#include "platform/held_file.h"

#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/paths.h"
#include "patchlib/digest.h"
#include "platform/win32/error_text.h"

namespace tl {

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

// rename_to needs a file opened with renamable true, since renaming by handle takes DELETE access.
// That access shuts out openers that do not share deleting, so it is requested only on demand.
Result<HeldFile> HeldFile::open(const std::filesystem::path& p, bool renamable) {
  // Reading alone is shared: writers, renames and deletes are refused while
  // the handle is open. Running or loading the file opens it sharing reading
  // and deleting, which this handle allows.
  DWORD access = GENERIC_READ | (renamable ? DELETE : 0);
  HANDLE h = CreateFileW(p.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(win32_error_text(GetLastError()));
  return HeldFile(p, reinterpret_cast<std::intptr_t>(h));
}

HeldFile::~HeldFile() {
  if (handle_ != kClosed) CloseHandle(as_handle(handle_));
}

Result<std::string> HeldFile::sha256_hex() {
  Sha256 digest;
  std::vector<char> block(65536);
  LARGE_INTEGER start{};
  // Reading moves the handle's position, so each call goes back to the start and hashes the whole
  // file.
  if (!SetFilePointerEx(as_handle(handle_), start, nullptr, FILE_BEGIN)) return fail(win32_error_text(GetLastError()));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), block.data(), DWORD(block.size()), &got, nullptr))
      return fail(win32_error_text(GetLastError()));
    // A successful read of 0 bytes is the end of the file.
    if (got == 0) break;
    digest.update({block.data(), got});
  }
  return digest.hex();
}

Status HeldFile::rename_to(const std::filesystem::path& to) {
  const std::wstring& name = to.native();
  // The structure ends in a name array of one unit, so room for the real name is added: "C:\a"
  // takes (4 + 1) * 2 = 10 bytes more.
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  // Counted in bytes and without the terminator: 8 for "C:\a".
  info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  if (!SetFileInformationByHandle(as_handle(handle_), FileRenameInfo, info, DWORD(buf.size())))
    return fail(fmt::format("não foi possível substituir {}: {}", path_text(to), win32_error_text(GetLastError())));
  // The rename went through, so path_ follows it even if the check below then fails.
  path_ = to;
  if (!is_at(to)) return fail(fmt::format(fmt::runtime(kHeldFileMoved), path_text(to)));
  return {};
}

// Matches volume serial number and file index of the held file against whatever p opens now. A
// failure on either side gives false.
bool HeldFile::is_at(const std::filesystem::path& p) const {
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  if (!GetFileInformationByHandle(as_handle(handle_), &held)) return false;
  // Asking for no access keeps this open from clashing with the held handle, which shares reading
  // alone.
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BOOL ok = GetFileInformationByHandle(h, &named);
  CloseHandle(h);
  return ok && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber && held.nFileIndexHigh == named.nFileIndexHigh &&
         held.nFileIndexLow == named.nFileIndexLow;
}

Status check_program_signature(const HeldFile& file) {
  WINTRUST_FILE_INFO info{};
  info.cbStruct = sizeof info;
  info.pcwszFilePath = file.path().c_str();
  info.hFile = as_handle(file.native_handle());  // the held bytes, not whatever the name holds now
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE in place of a window says that there is no user to ask.
  LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The first call left state behind in data. This second call frees it whatever the verdict was,
  // and its own result is not used.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (verdict != ERROR_SUCCESS) return fail(win32_error_text(static_cast<unsigned long>(verdict)));
  return {};
}

}  // namespace tl

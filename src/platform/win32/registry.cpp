/*
 * Reads, lists, writes and deletes registry data, taking narrow text and converting it to UTF-16
 * for the wide Win32 calls. Each function opens what it needs and keeps no handle afterwards.
 * Failures are reduced to an empty optional or false, so callers can't tell a missing key from a
 * denied one.
 */
#include "platform/registry.h"

#include <windows.h>

#include "winreg/text.h"

namespace tl {

namespace {

HKEY hkey(RegistryRoot root) { return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// The pointer lives only as long as s. Passing a temporary works because it lasts until the end of
// the full call expression.
const wchar_t* w(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

DWORD reg_type(RegistryType t) {
  switch (t) {
    case RegistryType::String: return REG_SZ;
    case RegistryType::ExpandString: return REG_EXPAND_SZ;
    case RegistryType::Dword: return REG_DWORD;
    case RegistryType::Binary: return REG_BINARY;
  }
  return REG_BINARY;
}

}  // namespace

std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view subkey, std::string_view name) {
  std::u16string key = to_wide(subkey), value = to_wide(name);
  // REG_SZ only: without RRF_NOEXPAND an expandable string would be expanded
  // and pass as a plain one.
  const DWORD flags = RRF_RT_REG_SZ | RRF_NOEXPAND;
  // The first call only asks for the size in bytes, the second fetches the data.
  DWORD size = 0;
  if (RegGetValueW(hkey(root), w(key), w(value), flags, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  // Half the byte count rounded up, plus one spare unit: 10 bytes give 6 units, 7 bytes give 5.
  std::u16string buf(size - size / 2 + 1, u'\0');
  DWORD bytes = DWORD(buf.size() * 2);
  if (RegGetValueW(hkey(root), w(key), w(value), flags, nullptr, buf.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The second call sets bytes to what it stored; the cap keeps the count within buf.
  return from_wide(buf.data(), std::min<std::size_t>(bytes / 2, buf.size()));
}

std::optional<std::vector<std::string>> list_registry_subkeys(RegistryRoot root, std::string_view subkey) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(hkey(root), w(to_wide(subkey)), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[257];
    // len is both input and output: the call replaces the capacity with the name's length without
    // its terminator, so it must be set again for each key.
    DWORD len = 257;
    if (RegEnumKeyExW(h, i, reinterpret_cast<wchar_t*>(name), &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.push_back(from_wide(name, len));
  }
  RegCloseKey(h);
  return names;
}

bool write_registry_value(RegistryRoot root, std::string_view subkey, std::string_view name,
                          const RegistryValue& value) {
  HKEY h = nullptr;
  // Creates the key if it is missing and opens it otherwise, with the right to set values only.
  if (RegCreateKeyExW(hkey(root), w(to_wide(subkey)), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LSTATUS st = RegSetValueExW(h, w(to_wide(name)), 0, reg_type(value.type),
                              reinterpret_cast<const BYTE*>(value.bytes.data()), DWORD(value.bytes.size()));
  RegCloseKey(h);
  return st == ERROR_SUCCESS;
}

bool write_registry_string(RegistryRoot root, std::string_view subkey, std::string_view name, std::string_view text) {
  std::u16string units = to_wide(text);  // with its terminating zero unit
  // The size is in bytes and covers the terminator, as REG_SZ data should: "ab" is 3 units, so 6
  // bytes.
  return write_registry_value(root, subkey, name,
                              {RegistryType::String,
                               std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2)});
}

bool delete_registry_value(RegistryRoot root, std::string_view subkey, std::string_view name) {
  return RegDeleteKeyValueW(hkey(root), w(to_wide(subkey)), w(to_wide(name))) == ERROR_SUCCESS;
}

// Removes the key itself together with its values and everything below it.
bool delete_registry_tree(RegistryRoot root, std::string_view subkey) {
  return RegDeleteTreeW(hkey(root), w(to_wide(subkey))) == ERROR_SUCCESS;
}

}  // namespace tl

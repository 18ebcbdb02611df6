// Registry stand-in for Linux.
// Implemented:
//  [x] values of any type written and read back for the life of the process,
//      key paths and value names without ASCII case, keys made with parents
//  [x] REG_SZ reads as on Windows: other types give nothing, the text ends at
//      the first zero unit, a value without one is read whole
//  [x] subkey listing in the registry's order (names sorted without case)
//  [x] HKCU "Software\Valve\Steam": "SteamPath" is Steam's Linux root
//      (~/.steam/steam, else ~/.local/share/Steam, when it is a folder) and
//      "SteamExe" its steam.sh; a value written there takes precedence
// Not implemented: persistence across runs, security, HKLM facts of Linux
// programs (nothing on Linux keeps them there).
#include "platform/registry.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/env.h"
#include "winreg/text.h"

namespace tl {

namespace {

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

struct StoredValue {
  RegistryRoot root;
  std::string key;   // folded
  std::string name;  // folded
  RegistryValue value;
};

struct StoredKey {
  RegistryRoot root;
  std::string key;   // folded
  std::string leaf;  // last component as first written
};

struct Store {
  std::mutex m;
  std::vector<StoredKey> keys;
  std::vector<StoredValue> values;
};

Store& store() {
  static Store* s = new Store;  // used from detached workers: never destroyed
  return *s;
}

std::string trim_slashes(std::string_view p) {
  while (!p.empty() && p.front() == '\\') p.remove_prefix(1);
  while (!p.empty() && p.back() == '\\') p.remove_suffix(1);
  return std::string(p);
}

bool key_exists(const Store& s, RegistryRoot root, const std::string& folded) {
  return std::any_of(s.keys.begin(), s.keys.end(), [&](const StoredKey& k) { return k.root == root && k.key == folded; });
}

// Registers the key and every parent of it.
void make_key(Store& s, RegistryRoot root, const std::string& path) {
  std::size_t at = 0;
  for (;;) {
    std::size_t end = path.find('\\', at);
    std::string prefix = path.substr(0, end);
    std::string folded = fold(prefix);
    if (!key_exists(s, root, folded)) s.keys.push_back({root, folded, path.substr(at, end == std::string::npos ? end : end - at)});
    if (end == std::string::npos) return;
    at = end + 1;
  }
}

std::optional<std::filesystem::path> steam_root() {
  auto home = env_get("HOME");
  if (!home || home->empty()) return std::nullopt;
  std::error_code ec;
  for (const char* rel : {".steam/steam", ".local/share/Steam"}) {
    std::filesystem::path p = std::filesystem::path(*home) / rel;
    if (std::filesystem::is_directory(p, ec)) return p;
  }
  return std::nullopt;
}

std::optional<std::string> steam_fact(RegistryRoot root, const std::string& key, const std::string& name) {
  if (root != RegistryRoot::CurrentUser || key != "software\\valve\\steam") return std::nullopt;
  auto rootdir = steam_root();
  if (!rootdir) return std::nullopt;
  if (name == "steampath") return rootdir->string();
  std::error_code ec;
  if (name == "steamexe" && std::filesystem::is_regular_file(*rootdir / "steam.sh", ec))
    return (*rootdir / "steam.sh").string();
  return std::nullopt;
}

std::string utf16le(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) {
    out += char(u & 0xFF);
    out += char(u >> 8);
  }
  return out;
}

}  // namespace

std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view subkey, std::string_view name) {
  std::string key = fold(trim_slashes(subkey));
  std::string folded_name = fold(name);
  {
    Store& s = store();
    std::lock_guard lk(s.m);
    for (const StoredValue& v : s.values) {
      if (v.root != root || v.key != key || v.name != folded_name) continue;
      if (v.value.type != RegistryType::String) return std::nullopt;
      std::u16string units(v.value.bytes.size() / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(static_cast<unsigned char>(v.value.bytes[2 * i]) |
                            (static_cast<unsigned char>(v.value.bytes[2 * i + 1]) << 8));
      return from_wide(units.data(), units.size());
    }
  }
  return steam_fact(root, key, folded_name);
}

std::optional<std::vector<std::string>> list_registry_subkeys(RegistryRoot root, std::string_view subkey) {
  std::string key = fold(trim_slashes(subkey));
  Store& s = store();
  std::lock_guard lk(s.m);
  if (!key_exists(s, root, key)) return std::nullopt;
  std::vector<std::string> names;
  std::string prefix = key + "\\";
  for (const StoredKey& k : s.keys) {
    if (k.root != root || !k.key.starts_with(prefix)) continue;
    if (k.key.find('\\', prefix.size()) != std::string::npos) continue;
    names.push_back(k.leaf);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return fold(a) < fold(b); });
  auto too_long = std::find_if(names.begin(), names.end(), [](const std::string& n) { return to_wide(n).size() - 1 > 256; });
  names.erase(too_long, names.end());
  return names;
}

bool write_registry_value(RegistryRoot root, std::string_view subkey, std::string_view name,
                          const RegistryValue& value) {
  std::string path = trim_slashes(subkey);
  if (path.empty()) return false;
  Store& s = store();
  std::lock_guard lk(s.m);
  make_key(s, root, path);
  std::string key = fold(path), folded_name = fold(name);
  for (StoredValue& v : s.values) {
    if (v.root == root && v.key == key && v.name == folded_name) {
      v.value = value;
      return true;
    }
  }
  s.values.push_back({root, key, folded_name, value});
  return true;
}

bool write_registry_string(RegistryRoot root, std::string_view subkey, std::string_view name, std::string_view text) {
  return write_registry_value(root, subkey, name, {RegistryType::String, utf16le(to_wide(text))});
}

bool delete_registry_value(RegistryRoot root, std::string_view subkey, std::string_view name) {
  std::string key = fold(trim_slashes(subkey)), folded_name = fold(name);
  Store& s = store();
  std::lock_guard lk(s.m);
  return std::erase_if(s.values, [&](const StoredValue& v) {
           return v.root == root && v.key == key && v.name == folded_name;
         }) > 0;
}

bool delete_registry_tree(RegistryRoot root, std::string_view subkey) {
  std::string key = fold(trim_slashes(subkey));
  Store& s = store();
  std::lock_guard lk(s.m);
  if (!key_exists(s, root, key)) return false;
  auto inside = [&](const std::string& k) { return k == key || k.starts_with(key + "\\"); };
  std::erase_if(s.values, [&](const StoredValue& v) { return v.root == root && inside(v.key); });
  std::erase_if(s.keys, [&](const StoredKey& k) { return k.root == root && inside(k.key); });
  return true;
}

}  // namespace tl

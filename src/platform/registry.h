#pragma once
// The Windows registry. On Linux a stand-in: values written here live in
// memory for the process (tests seed it), and the Steam keys are answered
// from Steam's Linux root. See posix/registry.cpp for what it covers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryType { String, ExpandString, Dword, Binary };

// The raw data of one value: for strings, UTF-16LE bytes as stored (a
// terminating zero unit is usual but not guaranteed).
struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::string bytes;
};

// A plain string value (REG_SZ only): its text up to the first zero unit.
// nullopt on any failure (no key, no value, another type, access denied). Any thread.
std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view subkey, std::string_view name);

// Names of the key's direct subkeys in the registry's order; nullopt when the
// key cannot be opened. Names longer than 256 units end the listing.
std::optional<std::vector<std::string>> list_registry_subkeys(RegistryRoot root, std::string_view subkey);

// Writes a value, creating the key when missing. False on failure.
bool write_registry_value(RegistryRoot root, std::string_view subkey, std::string_view name,
                          const RegistryValue& value);
// A REG_SZ of text with its terminating zero unit.
bool write_registry_string(RegistryRoot root, std::string_view subkey, std::string_view name, std::string_view text);
// Removes one value; false when it could not (missing key or value included).
bool delete_registry_value(RegistryRoot root, std::string_view subkey, std::string_view name);
// Removes a key with everything under it (test clean-up). False on failure.
bool delete_registry_tree(RegistryRoot root, std::string_view subkey);

}  // namespace tl

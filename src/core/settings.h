#pragma once
// launcher.conf: an ordered list of (key, value) text pairs. Unknown keys and
// repeated keys are kept; every operation uses the first pair of a key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl {

struct Settings {
  std::vector<std::pair<std::string, std::string>> pairs;
  // The file was larger than kSettingsFileMax: it was not read, and saving
  // leaves it as it is rather than replace it with what this run knows.
  bool file_kept = false;
};

// The largest launcher.conf read; a larger one is not a settings file we wrote.
inline constexpr std::uint64_t kSettingsFileMax = 1 << 20;

// The maker's server. A placeholder under the reserved ".invalid" domain:
// users and tests point status_url and manifest_url at a real server.
inline constexpr const char* kDefaultServerHost = "tamberlune.invalid";
inline constexpr std::uint16_t kDefaultServerPort = 23001;

Settings load_settings();                    // never fails: a missing or too large file gives an empty list
void save_settings(const Settings& s);       // whole file through launcher.conf.tmp; errors ignored; not when file_kept
Settings parse_settings_text(std::string_view text);
std::string settings_text(const Settings& s);

std::optional<std::string> get_setting(const Settings& s, std::string_view key);  // empty value = absent
bool get_setting_bool(const Settings& s, std::string_view key, bool fallback);
void set_setting(Settings& s, std::string_view key, std::string value);
void set_setting_text(Settings& s, std::string_view key, std::string_view value);

std::string maker_https_base();              // "https://" host ":7443"
std::string status_url(const Settings& s);
std::string manifest_url(const Settings& s);
std::string server_host(const Settings& s);
std::uint16_t server_port(const Settings& s);

// "+"? digits, at most max; nullopt otherwise. Shared by the number rules of
// the settings and the command line.
std::optional<std::uint64_t> parse_plain_unsigned(std::string_view text,
                                                  std::uint64_t max = UINT64_MAX);

}  // namespace tl

/*
 * Turns the settings file into an ordered list of pairs and back, and derives addresses, host and
 * port from that list. Raw bytes pass through text_from_bytes before they are split, so parsed
 * pairs hold valid UTF-8. The typed getters build on get_setting, which reports an empty value as
 * absent, so a blank entry selects the default. Load, change and save the same object: its
 * file_kept flag carries the verdict of load_settings on to save_settings.
 */
#include "core/settings.h"

#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/unicode.h"

namespace tl {

namespace fs = std::filesystem;

Settings parse_settings_text(std::string_view raw) {
  std::string text = text_from_bytes(raw);
  Settings s;
  for (std::string_view line : text_lines(text)) {
    // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives key "a" and
    // value "b=c". A line without one is dropped, and a later save does not write it back.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    s.pairs.emplace_back(std::string(trim_blank(line.substr(0, eq))), std::string(trim_blank(line.substr(eq + 1))));
  }
  return s;
}

std::string settings_text(const Settings& s) {
  std::string out;
  for (const auto& [k, v] : s.pairs) {
    out += k;
    out += '=';
    out += v;
    out += '\n';
  }
  return out;
}

Settings load_settings() {
  auto path = settings_file_path();
  if (!path) return {};
  // Read one byte past the cap to tell a full-sized file from a larger one.
  auto text = read_file_head(*path, kSettingsFileMax + 1);
  if (text && text->size() > kSettingsFileMax) {
    Settings kept;
    kept.file_kept = true;
    return kept;
  }
  return parse_settings_text(text ? *text : std::string());
}

void save_settings(const Settings& s) {
  auto path = settings_file_path();
  if (!path || s.file_kept) return;
  std::error_code ec;
  if (path->has_parent_path()) fs::create_directories(path->parent_path(), ec);
  fs::path tmp = *path;
  tmp.replace_extension("conf.tmp");
  (void)write_file_atomic(*path, settings_text(s), tmp);
}

std::optional<std::string> get_setting(const Settings& s, std::string_view key) {
  for (const auto& [k, v] : s.pairs) {
    if (k == key) {
      // An empty first match ends the search; a later pair with the same key is not consulted.
      if (v.empty()) return std::nullopt;
      return v;
    }
  }
  return std::nullopt;
}

bool get_setting_bool(const Settings& s, std::string_view key, bool fallback) {
  auto v = get_setting(s, key);
  if (!v) return fallback;
  // The fallback is for absent values only: other text, such as "TRUE" or "yes", gives false even
  // when fallback is true.
  return *v == "true" || *v == "1";
}

void set_setting(Settings& s, std::string_view key, std::string value) {
  for (auto& [k, v] : s.pairs) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  s.pairs.emplace_back(std::string(key), std::move(value));
}

void set_setting_text(Settings& s, std::string_view key, std::string_view value) {
  set_setting(s, key, std::string(value));
}

std::string maker_https_base() { return std::string("https://") + kDefaultServerHost + ":7443"; }

std::string status_url(const Settings& s) {
  if (auto v = get_setting(s, "status_url")) return *v;
  return maker_https_base() + "/status.json";
}

std::string manifest_url(const Settings& s) {
  std::string url = get_setting(s, "manifest_url").value_or(maker_https_base() + "/updates/launcher/stable/manifest.json");
  if (get_setting_bool(s, "beta", false)) {
    std::string out;
    size_t at = 0;
    // The 8 is the length of "/stable/", so the search resumes behind the closing slash and never
    // rescans replaced text.
    for (size_t hit; (hit = url.find("/stable/", at)) != std::string::npos; at = hit + 8) {
      out.append(url, at, hit - at);
      out += "/beta/";
    }
    out.append(url, at, std::string::npos);
    url = std::move(out);
  }
  return url;
}

std::string server_host(const Settings& s) { return get_setting(s, "server_host").value_or(kDefaultServerHost); }

std::optional<std::uint64_t> parse_plain_unsigned(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = std::uint64_t(c - '0');
    // Checks v * 10 + d against max before computing it, so nothing overflows. With max 65535 and
    // v 6553, digit 5 passes (65530 / 10 = 6553) and digit 6 is refused (65529 / 10 = 6552).
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::uint16_t server_port(const Settings& s) {
  auto v = get_setting(s, "server_port");
  if (!v) return kDefaultServerPort;
  auto n = parse_plain_unsigned(*v, 65535);
  return n ? std::uint16_t(*n) : kDefaultServerPort;
}

}  // namespace tl

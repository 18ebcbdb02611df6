/*
 * Saves the dash effect as JSON for the engine and loads the effect from the engine's own
 * settings. Saving and loading use different files, so a load does not return what was just saved.
 * Both pass through the JSON form in effect_settings, and every unusable input on the load side
 * ends in the defaults.
 */
#include "efeitos/effect_file.h"

#include <system_error>

#include "core/files.h"
#include "platform/file_io.h"
#include "core/json.h"

namespace tl {

constexpr std::uint64_t kEffectFileMax = 1024u * 1024u;  // bh-mod-settings.json

namespace fs = std::filesystem;
using nlohmann::json;

fs::path effect_file_path(const fs::path& storage_folder) {
  return storage_folder / "comunidade" / "efeito.json";
}

std::string effect_file_text(const EffectSettings& settings) {
  json doc = write_effect_settings(settings);
  doc["format"] = kEffectFileFormat;
  // The replace handler swaps invalid UTF-8 for U+FFFD; the library's strict default would throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

Status save_effect_file(const fs::path& storage_folder, const EffectSettings& settings) {
  fs::path path = effect_file_path(storage_folder);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return fail(error_code_text(ec));
  return write_file_atomic(path, effect_file_text(settings));
}

EffectSettings load_engine_effect_settings(const fs::path& storage_folder) {
  auto text = read_file(storage_folder / "bh-mod-settings.json", kEffectFileMax);
  if (!text) return default_effect_settings();
  json doc = parse_json(*text);
  if (!doc.is_object()) return default_effect_settings();
  // An object here settles the matter even when its fields are unusable: the older key is not
  // consulted then.
  if (auto it = doc.find("dashFxScheme"); it != doc.end() && it->is_object()) return read_effect_settings(*it);
  if (auto it = doc.find("dashFxColor"); it != doc.end() && it->is_string()) {
    if (auto scheme = normalize_effect_color(std::string_view(it->get_ref<const std::string&>()))) {
      EffectSettings s = default_effect_settings();
      s.all = *scheme;
      return s;
    }
  }
  return default_effect_settings();
}

}  // namespace tl

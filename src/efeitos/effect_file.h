#pragma once
// The effect file that the engine reads from its storage folder
// (comunidade/efeito.json), and the engine's own settings file that tells
// which effect it uses now (bh-mod-settings.json, only read here).
#include <filesystem>
#include <string>

#include "core/result.h"
#include "efeitos/effect_settings.h"

namespace tl {

inline constexpr const char* kEffectFileFormat = "tamberlune-dash-fx";

// <storage>/comunidade/efeito.json.
std::filesystem::path effect_file_path(const std::filesystem::path& storage_folder);

// The file's bytes: the JSON form plus "format", indented by two spaces, no
// final newline.
std::string effect_file_text(const EffectSettings& settings);

// Writes the effect file through a ".tmp" sibling and a rename, so the engine
// never reads half a file; creates the folder. The error is the system's
// text for the folder, or the file helper's text naming the file. Any thread.
Status save_effect_file(const std::filesystem::path& storage_folder, const EffectSettings& settings);

// The effect the engine uses now: "dashFxScheme" of bh-mod-settings.json, else
// its older "dashFxColor", else the defaults. Never fails. Any thread.
EffectSettings load_engine_effect_settings(const std::filesystem::path& storage_folder);

}  // namespace tl

#pragma once
// The engine's clip settings: seven KEY=VALUE lines of tamberlune.cfg in the
// engine's storage folder. Other lines of that file belong to the engine and
// the engine launch; they are kept untouched when the settings are saved.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tl {

struct ClipSettings {
  std::string key = "119";               // shortcut: '+'-separated virtual-key codes
  std::string pad = "BACK+RIGHT_STICK";  // gamepad combination: '+'-separated button names
  std::string audio = "off";             // "off", "game" or "pc"
  std::uint32_t seconds = 30;
  std::uint32_t quality = 1080;          // video height; 0 = the game's native size
  bool enabled = true;
  bool mic = false;

  bool operator==(const ClipSettings&) const = default;
};

inline constexpr std::array<std::uint32_t, 12> clip_seconds_choices = {5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 240, 300};
inline constexpr std::array<std::uint32_t, 3> clip_quality_choices = {720, 1080, 0};
inline constexpr std::array<const char*, 3> clip_quality_labels = {"720P", "1080P", "NATIVA"};
inline constexpr std::array<const char*, 3> clip_audio_choices = {"off", "game", "pc"};
inline constexpr std::array<const char*, 3> clip_audio_labels = {"DESLIGADO", "SÓ O JOGO", "PC TODO"};

inline constexpr const char* kClipSettingsFile = "tamberlune.cfg";

ClipSettings default_clip_settings();

// <root>/storage/tamberlune.cfg over the defaults; never fails (a missing,
// unreadable or non-UTF-8 file gives the defaults). seconds is held to
// 5..300 and quality to 0 or 720..1080. Any thread.
ClipSettings read_clip_settings(const std::filesystem::path& engine_root);

// The same over the file's text (valid UTF-8).
ClipSettings clip_settings_from_text(std::string_view text);

// The lines of the old file to keep: trailing blanks removed, empty lines and
// every line that sets one of the seven keys dropped, order kept.
std::vector<std::string> strip_clip_setting_lines(const std::vector<std::string>& lines);

// Rewrites the file through a temporary sibling and a rename: the kept
// lines, then the seven keys (numbers held as the reader holds them), CR LF
// line ends.
// The error is the system's text for the failed folder creation or write.
Status save_clip_settings(const std::filesystem::path& engine_root, const ClipSettings& settings);

// "17+119" -> "CTRL + F8".
std::string hotkey_label(std::string_view key);

// Walks a pad text's '+'-separated pieces (empty ones included).
struct PadButtonCursor {
  explicit PadButtonCursor(std::string_view pad) : rest(pad) {}
  std::string_view rest;
  bool done = false;
};
// The readable label of the next piece; nullopt after the last.
std::optional<std::string> next_pad_button_label(PadButtonCursor& cursor);
// "BACK+RIGHT_STICK" -> "SHARE/VIEW + R3".
std::string pad_combo_label(std::string_view pad);

// 60 -> "1 MIN", 45 -> "45 S".
std::string clip_seconds_label(std::uint32_t seconds);

}  // namespace tl

#include "clips/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/files.h"
#include "core/forwarded_env.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/unicode.h"
#include "platform/file_io.h"

namespace tl {

namespace {

constexpr std::uint64_t kClipCfgFileMax = 1024u * 1024u;  // tamberlune.cfg: a few dozen lines

constexpr std::string_view kKeyEnabled = "TAMBERLUNE_CLIPS";
constexpr std::string_view kKeySeconds = "TAMBERLUNE_CLIP_SECONDS";
constexpr std::string_view kKeyKey = "TAMBERLUNE_CLIP_KEY";
constexpr std::string_view kKeyPad = "TAMBERLUNE_CLIP_PAD";
constexpr std::string_view kKeyQuality = "TAMBERLUNE_CLIP_QUALITY";
constexpr std::string_view kKeyAudio = "TAMBERLUNE_CLIP_AUDIO";
constexpr std::string_view kKeyMic = "TAMBERLUNE_CLIP_MIC";
constexpr std::array<std::string_view, 7> kKeys = {kKeyEnabled, kKeySeconds, kKeyKey,  kKeyPad,
                                                   kKeyQuality, kKeyAudio,   kKeyMic};

bool is_clip_key(std::string_view name) {
  for (auto k : kKeys)
    if (name == k) return true;
  return false;
}

bool is_audio_choice(std::string_view v) { return v == "off" || v == "game" || v == "pc"; }

// Numbers held to the span of the page's choices, as the engine is handed
// them: a clip of 0 seconds or a video 4294967295 high is never asked for.
std::uint32_t held_seconds(std::uint32_t v) {
  return std::clamp(v, clip_seconds_choices.front(), clip_seconds_choices.back());
}
std::uint32_t held_quality(std::uint32_t v) { return v == 0 ? 0 : std::clamp<std::uint32_t>(v, 720, 1080); }

std::filesystem::path cfg_path(const std::filesystem::path& root) { return root / "storage" / kClipSettingsFile; }

// Our own reading of one line: the key before the first "=" of the trimmed line.
std::optional<std::pair<std::string_view, std::string_view>> clip_pair(std::string_view line) {
  line = unicode_trim(line);
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, eq), line.substr(eq + 1)};
}

std::string_view ascii_trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
  return s;
}

}  // namespace

ClipSettings default_clip_settings() { return ClipSettings{}; }

ClipSettings read_clip_settings(const std::filesystem::path& engine_root) {
  // Read as the engine's set-up reads it: a file that is not UTF-8 gives the
  // defaults here and forwards nothing there.
  return clip_settings_from_text(read_text_file(cfg_path(engine_root), kClipCfgFileMax).value_or(""));
}

ClipSettings clip_settings_from_text(std::string_view text) {
  ClipSettings s = default_clip_settings();
  for (std::string_view line : text_lines(text)) {
    auto pair = clip_pair(line);
    if (!pair) continue;
    auto [key, value] = *pair;
    if (key == kKeyEnabled) {
      s.enabled = value != "0";
    } else if (key == kKeySeconds) {
      s.seconds = held_seconds(static_cast<std::uint32_t>(parse_plain_unsigned(value, UINT32_MAX).value_or(30)));
    } else if (key == kKeyKey) {
      s.key = value;
    } else if (key == kKeyPad) {
      s.pad = value;
    } else if (key == kKeyQuality) {
      s.quality = held_quality(static_cast<std::uint32_t>(parse_plain_unsigned(value, UINT32_MAX).value_or(1080)));
    } else if (key == kKeyAudio) {
      s.audio = is_audio_choice(value) ? value : "off";
    } else if (key == kKeyMic) {
      s.mic = value == "1";
    }
  }
  return s;
}

std::vector<std::string> strip_clip_setting_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const auto& raw : lines) {
    std::string_view line = is_valid_utf8(raw) ? unicode_trim_end(raw) : ascii_trim_end(raw);
    if (line.empty()) continue;
    // A line that either reader of the file takes for one of our keys goes:
    // ours lets the last line win, the engine launch's the first, so a kept
    // duplicate (" TAMBERLUNE_CLIPS=0", "TAMBERLUNE_CLIPS = 0") would make
    // them disagree about what was just saved.
    if (is_valid_utf8(line)) {
      if (auto pair = clip_pair(line); pair && is_clip_key(pair->first)) continue;
    }
    if (auto forwarded = ForwardedEnvReader(line).next(); forwarded && is_clip_key(forwarded->first)) continue;
    kept.emplace_back(line);
  }
  return kept;
}

Status save_clip_settings(const std::filesystem::path& engine_root, const ClipSettings& settings) {
  // Lines of a file we cannot read are lost; the seven lines are written alone.
  std::string old = read_file(cfg_path(engine_root), kClipCfgFileMax).value_or("");
  auto old_lines = text_lines(old);
  std::vector<std::string> lines = strip_clip_setting_lines({old_lines.begin(), old_lines.end()});
  lines.push_back(fmt::format("{}={}", kKeyEnabled, settings.enabled ? 1 : 0));
  lines.push_back(fmt::format("{}={}", kKeySeconds, held_seconds(settings.seconds)));
  lines.push_back(fmt::format("{}={}", kKeyKey, settings.key));
  lines.push_back(fmt::format("{}={}", kKeyPad, settings.pad));
  lines.push_back(fmt::format("{}={}", kKeyQuality, held_quality(settings.quality)));
  lines.push_back(fmt::format("{}={}", kKeyAudio, is_audio_choice(settings.audio) ? settings.audio : "off"));
  lines.push_back(fmt::format("{}={}", kKeyMic, settings.mic ? 1 : 0));

  std::error_code ec;
  std::filesystem::create_directories(engine_root / "storage", ec);
  if (ec) return fail(error_code_text(ec));

  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  // Through a sibling and a rename: a stop half-way leaves the old file whole,
  // with the engine's own lines in it.
  return write_file_atomic(cfg_path(engine_root), text);
}

std::string hotkey_label(std::string_view key) {
  std::string out;
  for (;;) {
    size_t plus = key.find('+');
    std::string_view piece = key.substr(0, plus);
    if (auto code = parse_plain_unsigned(piece, UINT32_MAX)) {
      std::string label;
      if (*code >= 112 && *code <= 123) label = fmt::format("F{}", *code - 111);
      else if (*code == 16) label = "SHIFT";
      else if (*code == 17) label = "CTRL";
      else if (*code == 18) label = "ALT";
      else if (*code == 32) label = "ESPAÇO";
      else if ((*code >= 65 && *code <= 90) || (*code >= 48 && *code <= 57)) label = std::string(1, char(*code));
      else label = fmt::format("TECLA {}", *code);
      if (!out.empty()) out += " + ";
      out += label;
    }
    if (plus == std::string_view::npos) break;
    key.remove_prefix(plus + 1);
  }
  return out;
}

std::optional<std::string> next_pad_button_label(PadButtonCursor& cursor) {
  if (cursor.done) return std::nullopt;
  size_t plus = cursor.rest.find('+');
  std::string_view piece = cursor.rest.substr(0, plus);
  if (plus == std::string_view::npos) cursor.done = true;
  else cursor.rest.remove_prefix(plus + 1);
  if (piece == "BACK") return "SHARE/VIEW";
  if (piece == "START") return "OPTIONS/MENU";
  if (piece == "LEFT_STICK") return "L3";
  if (piece == "RIGHT_STICK") return "R3";
  if (piece == "LEFT_SHOULDER") return "L1/LB";
  if (piece == "RIGHT_SHOULDER") return "R1/RB";
  return std::string(piece);
}

std::string pad_combo_label(std::string_view pad) {
  PadButtonCursor cursor(pad);
  std::string out;
  bool first = true;
  while (auto label = next_pad_button_label(cursor)) {
    if (!first) out += " + ";
    out += *label;
    first = false;
  }
  return out;
}

std::string clip_seconds_label(std::uint32_t seconds) {
  if (seconds % 60 == 0) return fmt::format("{} MIN", seconds / 60);
  return fmt::format("{} S", seconds);
}

}  // namespace tl

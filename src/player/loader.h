#pragma once
// One clip video opened for the player: its tracks, its duration, the whole
// MP3 sound track decoded, and an H.264 decoder ready for the video track.
// Runs on the clip loader's thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "openh264/openh264.h"
#include "platform/random_file.h"
#include "player/mp4.h"

namespace tl {

inline constexpr const char* kStatusOpening = "Abrindo o clipe";
inline constexpr const char* kErrNoH264 = "esse arquivo não tem vídeo H.264";
inline constexpr const char* kErrProfile = "esse vídeo é H.264 {}, que o decodificador não toca";
inline constexpr const char* kNoteSoundFormat = "o som desse clipe está num formato que o player não toca ({})";
inline constexpr const char* kErrShortFile = "o arquivo terminou antes do esperado";

struct LoadedClip {
  std::vector<ClipTrack> tracks;
  double duration = 0;
  std::vector<std::int16_t> audio_pcm;  // interleaved stereo; empty without playable sound
  std::uint32_t audio_rate = 48000;
  std::optional<std::string> audio_note;  // why the sound cannot play
  OpenH264Library library;
  std::unique_ptr<H264Decoder> decoder;  // dropping it uninitialises and destroys it

  const ClipTrack* video_track() const;  // the first video track with H.264
  const ClipTrack* audio_track() const;  // the first track that is not video
};

// Makes buffer exactly size bytes and fills it from offset; a file that ends
// first is the error kErrShortFile, else the system's text.
Status read_at(const RandomReadFile& file, std::uint64_t offset, std::uint32_t size, std::string& buffer);

// H.264 profiles the decoder never decodes (more than 8 bits or 4:2:0): their name.
std::optional<std::string> undecodable_h264_profile(std::uint8_t profile_idc);

// Loads the clip. set_status receives the texts to show while it works (the
// codec download, then kStatusOpening). Blocks; the "clip-load" thread.
Result<LoadedClip> load_clip(const std::filesystem::path& clip, const std::optional<std::filesystem::path>& engine_folder,
                             const std::function<void(std::string_view)>& set_status);

}  // namespace tl

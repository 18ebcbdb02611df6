/*
 * Opens a clip in steps that stop at the first error: get the decoder library's file, read the
 * movie box, pick the H.264 track, create the decoder, then decode MP3 sound whole into memory.
 * Video samples are left in the file. Sound in another format does not fail the load; it leaves a
 * note instead.
 */
#include "player/loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "player/mp3.h"

namespace tl {

namespace {

bool is_h264_video(const ClipTrack& t) { return t.is_video && std::holds_alternative<H264Codec>(t.codec); }

// The MP3 track, sample by sample, into the clip's PCM.
Status decode_mp3_track(const std::filesystem::path& clip, const ClipTrack& track, LoadedClip& out) {
  auto file = RandomReadFile::open(clip);
  if (!file) return fail(file.error());
  // A length that is not finite counts as 1 s, and the clamp bounds the reservation made from it.
  double seconds = std::isfinite(track.length) ? std::clamp(track.length, 1.0, 1e7) : 1.0;
  // Two channels at 48000 or more: 10.5 s at 44100 reserves 2 * 10 * 48000 + 4096 = 964096 values.
  std::size_t reserve =
      std::size_t(2) * std::size_t(std::floor(seconds)) * std::max<std::uint32_t>(track.sample_rate, 48000) + 4096;
  Mp3Decoder mp3(reserve);
  std::string buffer;
  for (const ClipSample& s : track.samples) {
    if (auto st = read_at(*file, s.offset, s.size, buffer); !st) return st;
    // When the decoder takes no more, the sound decoded so far is kept and the load succeeds,
    // whereas a read error fails it.
    if (!mp3.feed(buffer)) break;
  }
  out.audio_pcm = std::move(mp3.pcm());
  // The decoder's own rate wins over the track's, and the result is at least 1.
  out.audio_rate = std::max<std::uint32_t>(mp3.rate() ? mp3.rate() : track.sample_rate, 1);
  return {};
}

}  // namespace

// The pointer leads into tracks, so it holds only while that vector is unchanged.
const ClipTrack* LoadedClip::video_track() const {
  for (const auto& t : tracks)
    if (is_h264_video(t)) return &t;
  return nullptr;
}

const ClipTrack* LoadedClip::audio_track() const {
  for (const auto& t : tracks)
    if (!t.is_video) return &t;
  return nullptr;
}

Status read_at(const RandomReadFile& file, std::uint64_t offset, std::uint32_t size, std::string& buffer) {
  // After a short read the buffer still has the full size, with zeros where no data arrived.
  buffer.assign(size, '\0');
  auto got = file.read_at(offset, buffer.data(), size);
  if (!got) return fail(got.error());
  if (*got < size) return fail(kErrShortFile);
  return {};
}

// Any other profile passes, even an unknown one; if no picture ever comes out, the decoder thread
// reports it.
std::optional<std::string> undecodable_h264_profile(std::uint8_t profile_idc) {
  switch (profile_idc) {
    case 110: return "High 10";
    case 122: return "High 4:2:2";
    case 244: return "High 4:4:4";
    case 44: return "CAVLC 4:4:4";
    default: return std::nullopt;
  }
}

Result<LoadedClip> load_clip(const std::filesystem::path& clip, const std::optional<std::filesystem::path>& engine_folder,
                             const std::function<void(std::string_view)>& set_status) {
  auto dll = ensure_player_openh264(engine_folder, set_status);
  if (!dll) return fail(dll.error());
  if (set_status) set_status(kStatusOpening);

  // Only the movie box comes into memory; the samples stay in the file.
  Movie movie;
  {
    auto file = RandomReadFile::open(clip);
    if (!file) return fail(file.error());
    auto size = file->size();
    if (!size) return fail(size.error());
    auto moov = read_movie_box(*size, [&](std::uint64_t offset, std::uint32_t n, std::string& out) {
      return read_at(*file, offset, n, out);
    });
    if (!moov) return fail(moov.error());
    auto m = read_movie(*moov);
    if (!m) return fail(m.error());
    movie = std::move(*m);
  }

  LoadedClip out;
  out.tracks = std::move(movie.tracks);
  out.duration = movie.duration;
  const ClipTrack* video = out.video_track();
  if (!video) return fail(kErrNoH264);
  // Checked before the library is loaded, so this clip gets an error naming its profile.
  if (auto name = undecodable_h264_profile(std::get<H264Codec>(video->codec).profile))
    return fail(fmt::format(kErrProfile, *name));

  auto lib = load_openh264(*dll);
  if (!lib) return fail(lib.error());
  auto decoder = create_h264_decoder(*lib);
  if (!decoder) return fail(decoder.error());
  // LoadedClip declares library before decoder, so the decoder is destroyed first.
  out.library = *lib;
  out.decoder = std::move(*decoder);

  // A clip without a sound track gets neither PCM nor a note.
  if (const ClipTrack* audio = out.audio_track()) {
    if (std::holds_alternative<Mp3Codec>(audio->codec)) {
      // A failure here drops the decoder with `out`.
      if (auto st = decode_mp3_track(clip, *audio, out); !st) return fail(st.error());
    } else {
      out.audio_note = fmt::format(kNoteSoundFormat, codec_debug_text(audio->codec));
    }
  }
  return out;
}

}  // namespace tl

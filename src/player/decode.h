#pragma once
// The "clip-video" thread: turns the video track's samples into pictures
// ahead of the clock and keeps a short queue of them for the player.
//
// Lock of VideoDecodeState, per side:
//   decoder thread   reads and clears a seek, checks room, pushes a picture;
//                    decoding, reading the file and repacking run unlocked
//   player (GUI)     pops pictures, asks for a seek, sets stop; then wakes
//                    the decoder (wake.notify_all)
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "openh264/openh264.h"
#include "platform/thread.h"
#include "player/mp4.h"

namespace tl {

inline constexpr const char* kErrUndecoded = "o decodificador não conseguiu ler esse vídeo (H.264 {})";

// One picture, planar 4:2:0, 8 bits, rows without padding.
struct YuvFrame {
  std::vector<std::uint8_t> y, u, v;  // w*h, then ceil(w/2)*ceil(h/2) each
  std::uint32_t width = 0, height = 0;
};

struct QueuedFrame {
  std::shared_ptr<const YuvFrame> frame;
  double time = 0;  // seconds on the clip's timeline
};

struct VideoDecodeState {
  std::mutex mu;
  std::condition_variable wake;
  bool seek_requested = true;  // the decoder starts with a seek to 0
  double seek_target = 0;
  std::deque<QueuedFrame> queue;
  std::uint64_t generation = 0;  // +1 for every seek the decoder takes
  bool stop = false;             // the player closes
  bool ended = false;            // every sample fed and the decoder flushed; cleared by a seek
  std::optional<std::string> failure;  // the decoder gives no pictures for this stream
};

inline constexpr std::size_t kMaxQueuedFrames = 8;

// The picture out of the decoder's planes, or nullopt when a plane is
// missing, a size is 0 or a stride is shorter than its row.
std::optional<YuvFrame> repack_yuv_frame(const SBufferInfo& info, unsigned char* const planes[3]);
// The same into a picture whose planes are reused; false as nullopt above.
bool repack_yuv_frame_into(const SBufferInfo& info, unsigned char* const planes[3], YuvFrame& out);

// A sample in length-prefixed form (nal_len bytes per length) as start-code
// units appended to out; a length that runs past the sample is cut there.
void append_annexb(std::string_view sample, int nal_len, std::string& out);

struct ClipDecoder {
  std::shared_ptr<VideoDecodeState> state;
  std::optional<WorkerJoin> thread;  // none when the thread could not start: no picture will come
};

// Starts "clip-video" on the track's samples; the thread owns the decoder
// and destroys it when it ends (on stop, or at once when the file cannot be
// opened). GUI thread.
ClipDecoder start_clip_decoder(const std::filesystem::path& clip, const ClipTrack& video,
                               std::unique_ptr<H264Decoder> decoder);

// Asks the decoder thread to stop and waits for it. GUI thread.
void stop_clip_decoder(ClipDecoder& d);

}  // namespace tl

/*
 * Carries a clip from loading to playback, sharing state with the loader and decoder threads under
 * one mutex for each. player_step drives it: it polls until take_loaded_clip succeeds, and from
 * then on reads the clock, takes due pictures off the decoder's queue and says when to call again.
 * The clock is the sound output's, so toggle_play and seek_clip keep the sound and the stored
 * position in step. A seek stops the clock and sets waiting_for_frame; the picture that ends the
 * wait restarts play if resume_after_wait is set.
 */
#include "player/mod.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/thread.h"

namespace tl {

namespace {

constexpr double kShowAhead = 0.02;  // a picture shows this early

// Holds its own reference to the state, so a player closed during the load does not pull it away.
void clip_load_job(std::filesystem::path path, std::optional<std::filesystem::path> engine_folder,
                   std::shared_ptr<PlayerLoadState> load) {
  // The callback locks load->mu itself, so the lock below may be taken only after load_clip has
  // returned; held earlier, it would deadlock.
  auto clip = load_clip(path, engine_folder, [&](std::string_view text) { set_player_status(*load, std::string(text)); });
  std::lock_guard lock(load->mu);
  if (clip) load->value = std::move(*clip);
  else load->value = LoadFailed{clip.error()};
}

// Converting a negative, NaN or too large double to an integer is undefined, so those cases leave
// first; the negated test also catches NaN.
std::uint64_t saturating_frames(double x) {
  if (!(x > 0)) return 0;
  // This is 2^64 - 2048, the largest double below 2^64.
  if (x >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

}  // namespace

void set_player_status(PlayerLoadState& load, std::string text) {
  std::lock_guard lock(load.mu);
  load.value = LoadStatusText{std::move(text)};
}

ClipPlayer::~ClipPlayer() { close_clip_player(*this); }

ClipPlayer open_clip(const std::filesystem::path& path, const std::optional<std::filesystem::path>& engine_folder,
                     std::shared_ptr<PlayerFrameSlot> frame_slot, float volume) {
  if (frame_slot) clear_video_frame(*frame_slot);
  ClipPlayer p;
  p.path = path;
  p.frame_slot = std::move(frame_slot);
  p.volume = volume;
  p.load = std::make_shared<PlayerLoadState>();
  // Without a thread the status stays "Abrindo o clipe".
  spawn_worker([path, engine_folder, load = p.load] { clip_load_job(path, engine_folder, load); }, "clip-load");
  return p;
}

std::optional<PlayerStatusView> clip_player_status(ClipPlayer& p) {
  if (p.started()) {
    std::lock_guard lock(p.decode.state->mu);
    if (p.decode.state->failure) return PlayerStatusView{true, *p.decode.state->failure};
    return std::nullopt;
  }
  if (!p.load) return std::nullopt;
  std::lock_guard lock(p.load->mu);
  if (auto* s = std::get_if<LoadStatusText>(&p.load->value)) return PlayerStatusView{false, s->text};
  if (auto* f = std::get_if<LoadFailed>(&p.load->value)) return PlayerStatusView{true, f->text};
  // Reached while a loaded clip still waits to be taken over.
  return PlayerStatusView{false, kStatusOpening};
}

bool take_loaded_clip(ClipPlayer& p) {
  if (p.started() || !p.load) return false;
  LoadedClip clip;
  {
    std::lock_guard lock(p.load->mu);
    auto* loaded = std::get_if<LoadedClip>(&p.load->value);
    if (!loaded) return false;
    clip = std::move(*loaded);
    // The moved-out clip is replaced at once, so a later call cannot take an empty one.
    p.load->value = LoadStatusText{kStatusOpening};
  }
  const ClipTrack* video = clip.video_track();
  const ClipTrack* sound = clip.audio_track();
  p.duration = clip.duration;
  // Must be read before audio_pcm is moved into the sound output.
  p.has_audio = !clip.audio_pcm.empty();
  p.audio_offset = p.has_audio && sound ? sound->shift : 0;
  // At least 1, because clip_position divides by it.
  p.rate = std::max<std::uint32_t>(clip.audio_rate, 1);
  // The sound is placed on the clip's timeline by its own track's edits: a
  // track that starts late is preceded by silence, not moved to 0.
  auto lead = static_cast<std::int64_t>(std::llround(p.audio_offset * p.rate));
  // lead counts frames: a shift of 0.5 s at 48000 Hz gives 24000, a shift of -0.02 s gives -960.
  p.audio = start_player_audio(std::move(clip.audio_pcm), p.rate, lead, p.volume);
  p.audio_note = clip.audio_note;
  if (!video) return false;  // not after a successful load; the decoder goes with `clip`
  p.width = std::max<std::uint32_t>(video->width, 1);
  p.height = std::max<std::uint32_t>(video->height, 1);
  p.decode = start_clip_decoder(p.path, *video, std::move(clip.decoder));
  // The first picture is awaited like the one after a seek, and with both flags set its arrival
  // starts play.
  p.waiting_for_frame = p.resume_after_wait = true;
  return true;
}

void toggle_play(ClipPlayer& p, bool play) {
  PlayerAudioState* a = p.audio.state();
  if (play) {
    // In a 10 s clip, play from 9.95 on goes back to 0. playing stays false here; player_step
    // turns it on with the picture.
    if (p.position >= p.duration - 0.05) {
      seek_clip(p, 0);
      p.resume_after_wait = true;
      return;
    }
    p.playing = true;
    if (a) {
      set_audio_clock(*a, double(a->position.load()));
      a->playing = true;
    }
    return;
  }
  p.playing = false;
  if (a) {
    // Read before playing goes off; the frame position and the clock then get this same time, so
    // play continues from where it paused.
    double x = audio_clock_now(*a);
    a->position = saturating_frames(x);
    set_audio_clock(*a, x);
    a->playing = false;
  }
}

void seek_clip(ClipPlayer& p, double t) {
  if (!p.started()) return;
  // With a duration of 10, a target of 12 becomes 9.99. The inner max keeps the upper bound from
  // falling below 0, which std::clamp requires.
  double a = std::clamp(t, 0.0, std::max(p.duration - 0.01, 0.0));
  bool resume;
  if (p.playing) {
    toggle_play(p, false);
    resume = true;
  } else {
    // A second seek during a wait keeps the intent of the first, so several quick seeks still end
    // in play.
    resume = p.waiting_for_frame && p.resume_after_wait;
  }
  if (PlayerAudioState* s = p.audio.state()) {
    std::uint64_t frames = saturating_frames(double(p.rate) * a);
    s->position = frames;
    set_audio_clock(*s, double(frames));
  }
  p.position = a;
  {
    std::lock_guard lock(p.decode.state->mu);
    p.decode.state->seek_requested = true;
    p.decode.state->seek_target = a;
    // A picture left from before the seek would be taken for the awaited one, and a stale ended
    // flag would cancel the wait.
    p.decode.state->queue.clear();
    p.decode.state->ended = false;
  }
  p.decode.state->wake.notify_all();
  p.waiting_for_frame = true;
  p.resume_after_wait = resume;
}

double clip_position(ClipPlayer& p) {
  if (p.waiting_for_frame) return p.position;
  double a = p.position;
  if (PlayerAudioState* s = p.audio.state()) a = audio_clock_now(*s) / double(p.rate);
  // With position 4.00 and a clock at 3.98, this gives 4.00 while playing and 3.98 when paused.
  double b = p.playing ? std::max(a, p.position) : a;
  p.position = std::clamp(b, 0.0, std::max(p.duration, 0.0));
  return p.position;
}

void close_clip_player(ClipPlayer& p) {
  stop_clip_decoder(p.decode);
  p.decode = {};
  if (p.frame_slot) clear_video_frame(*p.frame_slot);
  // Drops only this side's reference; a running loader keeps its own.
  p.load.reset();
  p.audio_note.reset();
  stop_player_audio(p.audio);
  p.frame_slot.reset();
  p.playing = p.waiting_for_frame = p.resume_after_wait = false;
}

PlayerStep player_step(ClipPlayer& p) {
  PlayerStep step;
  if (!p.started() && !take_loaded_clip(p)) {
    // The load is polled until it ends; a failed one shows its text and
    // needs no more frames.
    bool failed = false;
    if (p.load) {
      std::lock_guard lock(p.load->mu);
      failed = std::holds_alternative<LoadFailed>(p.load->value);
    }
    if (!failed) step.repaint_after = 0.05;
    return step;
  }
  double pos = clip_position(p);
  std::shared_ptr<const YuvFrame> shown;
  std::optional<double> next_change;
  bool ended = false, queue_empty = false, resume = false;
  {
    VideoDecodeState& d = *p.decode.state;
    std::lock_guard lock(d.mu);
    // The first picture after a seek is shown whatever its time. If the decoder ends or fails
    // without one, the wait is dropped and the player stays paused.
    if (p.waiting_for_frame) {
      if (!d.queue.empty()) {
        shown = d.queue.front().frame;
        d.queue.pop_front();
        p.waiting_for_frame = false;
        resume = std::exchange(p.resume_after_wait, false);
      } else if (d.ended || d.failure) {
        p.waiting_for_frame = false;
        p.resume_after_wait = false;
      }
    } else {
      // Late pictures are skipped and the last due one is shown. With pictures at 1.00, 1.04 and
      // 1.08 and pos 1.03, the one at 1.04 is shown and the next change falls at 1.06.
      while (!d.queue.empty() && d.queue.front().time <= pos + kShowAhead) {
        shown = d.queue.front().frame;
        d.queue.pop_front();
      }
    }
    if (!d.queue.empty()) next_change = d.queue.front().time - kShowAhead;
    ended = d.ended;
    queue_empty = d.queue.empty();
  }
  if (shown) {
    p.decode.state->wake.notify_all();
    if (p.frame_slot) show_video_frame(*p.frame_slot, std::move(shown));
  }
  // Runs after the lock is released, since toggle_play may call seek_clip, which locks the same
  // mutex.
  if (resume) toggle_play(p, true);
  if (p.playing && pos >= p.duration && (ended || queue_empty)) {
    toggle_play(p, false);
    // Puts the position where the next play restarts from 0.
    p.position = p.duration;
  }
  if (p.playing || p.waiting_for_frame) {
    // Without a known next picture the queue is polled every 5 ms.
    if (p.waiting_for_frame || !next_change) step.repaint_after = 0.005;
    else step.repaint_after = std::clamp(*next_change - pos, 0.001, 0.05);
  }
  return step;
}

}  // namespace tl

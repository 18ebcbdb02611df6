#pragma once
// The clip player: a clip opened over the window, loaded on the "clip-load"
// thread, then played with its sound and its pictures. The window thread
// owns the ClipPlayer and calls these functions; the overlay that draws it
// reads the player and the ClipPlayerHost and turns clicks and keys into
// the calls below.
//
// Life of a player:
//   loading (status texts) -> Loaded or Failed
//   Loaded, taken over by player_step -> started, waiting for the first picture
//   -> playing / paused; a seek waits for its picture again (sound paused),
//      then resumes when it was playing or play was asked meanwhile
//   at the end play pauses at the duration; play from there restarts at 0
//   close is final (the loader thread is not waited for)
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "player/audio.h"
#include "player/decode.h"
#include "player/gl.h"
#include "player/loader.h"

namespace tl {

inline constexpr const char* kErrPlayTemplate = "Não deu pra tocar aqui: {}. Use ABRIR NO PLAYER DO PC.";

struct LoadStatusText {
  std::string text;
};
struct LoadFailed {
  std::string text;
};

// Shared by the window thread and the loader thread, under mu.
struct PlayerLoadState {
  std::mutex mu;
  std::variant<LoadStatusText, LoadedClip, LoadFailed> value = LoadStatusText{kStatusOpening};
};

// Replaces whatever the state holds with a status text. Any thread.
void set_player_status(PlayerLoadState& load, std::string text);

struct ClipPlayer {
  ClipPlayer() = default;
  ClipPlayer(ClipPlayer&&) noexcept = default;
  ClipPlayer& operator=(ClipPlayer&&) noexcept = default;
  ~ClipPlayer();  // closes the player when it was not closed

  PlayerAudioOutput audio;  // none until the clip is taken over
  std::filesystem::path path;
  std::optional<std::string> audio_note;
  std::shared_ptr<PlayerLoadState> load;
  std::shared_ptr<PlayerFrameSlot> frame_slot;
  double duration = 0;
  std::uint32_t width = 16, height = 9;  // the empty picture's aspect until loaded
  double audio_offset = 0;               // clip time of the sound's first frame
  ClipDecoder decode;                    // no state until started
  double position = 0;                   // the clip time last shown
  std::uint32_t rate = 48000;
  float volume = 0.8f;
  bool has_audio = false;
  bool playing = false;
  bool waiting_for_frame = false;
  bool resume_after_wait = false;

  bool started() const { return decode.state != nullptr; }
};

// Clears the slot's picture, starts "clip-load" on the file and returns the
// player, loading, paused. engine_folder: the engine's bin folder when one is
// known (its verified codec copy spares a download). Window thread.
ClipPlayer open_clip(const std::filesystem::path& path, const std::optional<std::filesystem::path>& engine_folder,
                     std::shared_ptr<PlayerFrameSlot> frame_slot, float volume);

// What to show in place of the picture: nothing once started and decoding;
// the loader's status (is_error false) or its error, or the decoder's
// refusal of the stream (is_error true). The error is the loader's own text,
// to be put into kErrPlayTemplate.
struct PlayerStatusView {
  bool is_error = false;
  std::string text;
  bool operator==(const PlayerStatusView&) const = default;
};
std::optional<PlayerStatusView> clip_player_status(ClipPlayer& p);

// Loaded: takes the clip over (sound output and decoder thread), else
// nothing. player_step does it; exposed for tests.
bool take_loaded_clip(ClipPlayer& p);

void toggle_play(ClipPlayer& p, bool play);
// To t clamped to [0, duration - 0.01]; the sound pauses until its picture arrives.
void seek_clip(ClipPlayer& p, double t);
// The clip time to show now, never going back while playing.
double clip_position(ClipPlayer& p);
// Stops the decoder (waiting for it), the sound (waiting for the ticker) and
// clears the picture. A second close does nothing. Window thread.
void close_clip_player(ClipPlayer& p);

// One frame of the player's work: takes the loaded clip over, hands the due
// picture to the frame slot, pauses at the end. Returns when the window
// should draw again (seconds from now), if it should.
struct PlayerStep {
  std::optional<double> repaint_after;
};
PlayerStep player_step(ClipPlayer& p);

}  // namespace tl

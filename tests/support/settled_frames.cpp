/*
 * Reads back the text record and the PNG that a launcher leaves in dir_, and turns waiting for a
 * window state into polling those two files. The waits on counters and words go through record(),
 * the wait on pixels through image(), and poll() gives them all the same loop and time limit. An
 * empty record or an image that does not decode counts as not there yet, so the wait goes on. Only
 * last_ outlives a call: until() fills it and describe() reads it.
 */
#include "support/settled_frames.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace tl::test {

namespace {

// Runs done on the caller's thread with 20 ms between tries, so a slow check can overrun the
// limit. The steady clock keeps the limit right when the system time changes.
template <class F>
bool poll(F done, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more try after the deadline: a state reached during the last sleep still counts, and a
  // limit of zero still checks once.
  return done();
}

}  // namespace

std::optional<SettledRecord> SettledFrames::record() const {
  const std::string text = read_all(dir_ / "frame.txt");
  if (text.empty()) return std::nullopt;
  SettledRecord r;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "settled") {
      int flag = 0;
      words >> flag;
      r.settled = flag == 1;
      std::string w;
      // The rest of the line is taken whole, so the reason may contain spaces: "settled 0 waiting
      // start-up" leaves "start-up" in waiting.
      if (words >> w && w == "waiting") std::getline(words >> std::ws, r.waiting);
    } else if (key == "presses") {
      words >> r.presses;
    } else if (key == "releases") {
      words >> r.releases;
    } else if (key == "wheel") {
      words >> r.wheel;
    } else if (key == "keys") {
      words >> r.keys;
    } else if (key == "moves") {
      words >> r.moves;
    } else if (key == "toast") {
      std::getline(words >> std::ws, r.toast);
    } else if (key == "dialog") {
      std::getline(words >> std::ws, r.dialog);
    } else if (key == "dialog-text") {
      std::getline(words >> std::ws, r.dialog_text);
    }
  }
  return r;
}

// The first matching line wins. strtod stops at the first character that is not part of the
// number, so a unit may follow it; text without a number gives 0, not nullopt.
std::optional<double> timing_ms(const std::string& err, std::string_view what) {
  const std::string line = std::string(what) + " after ";
  const auto at = err.find(line);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(err.c_str() + at + line.size(), nullptr);
}

std::optional<RgbaImage> SettledFrames::image() const {
  const std::string bytes = read_all(dir_ / "frame.png");
  auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!img || img->width != 1060 || img->height != 700) return std::nullopt;
  return std::move(*img);
}

bool SettledFrames::wait_settled(std::uint64_t input, std::chrono::milliseconds limit) {
  return poll(
      [&] {
        auto r = record();
        // 2 presses, 1 release and 4 characters make an input of 7, which passes for any request
        // up to 7.
        return r && r->settled && r->input() >= input;
      },
      limit);
}

bool SettledFrames::wait_taken(std::uint64_t input, std::chrono::milliseconds limit) {
  return poll(
      [&] {
        auto r = record();
        return r && r->input() >= input;
      },
      limit);
}

bool SettledFrames::until_record(const std::function<bool(const SettledRecord&)>& check,
                                 std::chrono::milliseconds limit) {
  return poll(
      [&] {
        auto r = record();
        return r && check(*r);
      },
      limit);
}

bool SettledFrames::wait_moved(std::uint64_t moves, std::chrono::milliseconds limit) {
  return poll(
      [&] {
        auto r = record();
        return r && r->moves >= moves;
      },
      limit);
}

bool SettledFrames::until(const std::function<bool(const RgbaImage&)>& check, std::chrono::milliseconds limit) {
  // An image is decoded and checked again only once the file has changed.
  std::optional<std::pair<std::filesystem::file_time_type, std::uintmax_t>> seen;
  // seen belongs to this call, so an image that an earlier until() has checked is checked again by
  // the new check.
  return poll(
      [&] {
        std::error_code ec;
        const auto when = std::filesystem::last_write_time(dir_ / "frame.png", ec);
        if (ec) return false;
        const auto size = std::filesystem::file_size(dir_ / "frame.png", ec);
        if (ec || (seen && *seen == std::pair(when, size))) return false;
        auto img = image();
        // seen is not updated here, so a file that fails to decode is tried again at the next poll
        // even if its time and size stay the same.
        if (!img) return false;
        seen = std::pair(when, size);
        // Stored before the check runs, so after a wait that failed last() still shows the image
        // that was refused.
        last_ = std::move(img);
        return check(*last_);
      },
      limit);
}

std::string SettledFrames::describe() const {
  auto r = record();
  if (!r) return "the window wrote no record in " + dir_.string();
  std::ostringstream out;
  out << "the window's last record: settled " << (r->settled ? 1 : 0);
  if (!r->waiting.empty()) out << " waiting " << r->waiting;
  out << "; input taken: " << r->presses << " presses, " << r->releases << " releases, " << r->wheel
      << " wheel notches, " << r->keys << " characters";
  if (!last_) out << "; no settled image yet";
  return out.str();
}

}  // namespace tl::test

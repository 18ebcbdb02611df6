#pragma once
// The command-line modes, chosen by the exact argument count.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

enum class RunMode { Window, DrySleep, ClipAudioTest };

RunMode choose_run_mode(const std::vector<std::string>& args);  // args[0] is the program

std::uint64_t dry_sleep_seconds(std::string_view text);  // 6 when not a plain number
double clip_audio_test_seconds(std::string_view text);    // 5.0 when not a usable number

int run_dry_sleep(std::string_view seconds_text);
int run_clip_audio_test(std::string_view folder, std::string_view seconds_text);

}  // namespace tl

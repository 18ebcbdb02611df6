#pragma once
// Settings of the user's desktop that the window follows.
#include <optional>
#include <string>
#include <string_view>

namespace tl {

// True when the system reports client-area animations switched off (Windows:
// SPI_GETCLIENTAREAANIMATION); false when they are on or it cannot tell.
// Linux: the desktop's own switch (GNOME, KDE or GTK settings), where one can
// be read. May start a short-lived process: call it off the window thread.
bool client_area_animation_off();

// The value of key in [section] of an ini-style text (KDE's kdeglobals, GTK's
// settings.ini), blanks trimmed; nullopt when absent. Any thread.
std::optional<std::string> ini_value_in(std::string_view text, std::string_view section, std::string_view key);

}  // namespace tl

#pragma once
// Settings of the user's desktop that the window follows.

namespace tl {

// True when the system reports client-area animations switched off (Windows:
// SPI_GETCLIENTAREAANIMATION); false when they are on or it cannot tell.
// Linux: the desktop's own switch (GNOME, KDE or GTK settings), where one can
// be read. May start a short-lived process: call it off the window thread.
bool client_area_animation_off();

}  // namespace tl

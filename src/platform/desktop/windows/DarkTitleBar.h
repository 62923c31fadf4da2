#pragma once

// A dark title bar for a dark window, where Windows offers one (Windows 10 1809 and later). Plain
// C++ and Win32 only, so it is compiled (and run under Wine) without Qt.

namespace norvi::win {

// Asks the window manager to draw the window's title bar dark (or light again). False where the
// system has no such setting (older Windows, no desktop composition): the title bar stays as it is.
bool setDarkTitleBar(void *window, bool dark);

} // namespace norvi::win

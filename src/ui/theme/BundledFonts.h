#pragma once

#include <QStringList>

namespace norvi {

// Registers the fonts compiled into the program (Inter, the Material Icons sets) with the font
// database. Safe to call again; returns the families that are available afterwards.
QStringList loadBundledFonts();

// Only the regular text face, for what the program shows with no window (the tray menu). The font
// database keeps a copy of every face it is given, so the rest waits for the first window.
QStringList loadBundledTextFont();

} // namespace norvi

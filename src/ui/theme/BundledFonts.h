#pragma once

#include <QStringList>

namespace norvi {

// Registers the fonts compiled into the program (Inter, the Material Icons sets) with the font
// database. Safe to call again; returns the families that are available afterwards.
QStringList loadBundledFonts();

} // namespace norvi

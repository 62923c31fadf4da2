#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace norvi {

// Registers the fonts compiled into the program (Inter, JetBrains Mono for codes, the Material
// Icons sets) with the font database. Safe to call again; returns the families that are available afterwards.
QStringList loadBundledFonts();

// Only the regular text face, for what the program shows with no window (the tray menu); the rest
// waits for the first window.
QStringList loadBundledTextFont();

// The bytes of one bundled font file ("Inter-Regular.otf"), read in place from the program's data
// (the fonts are stored uncompressed); empty when there is no such file.
QByteArray bundledFontData(const QString &file);

} // namespace norvi

#pragma once

#include <QColor>
#include <QPair>
#include <QString>

namespace norvi {

// Up to two user-perceived characters of a name, upper case: the first two of a one-word name,
// the first of each of the first two words otherwise, "?" for a blank name.
QString avatarInitials(const QString &name);

// 32-bit FNV-1a over the UTF-8 bytes of the lower-cased text: the same on every run and platform,
// unlike qHash, which is seeded per process.
quint32 stableHash(const QString &text);

// Which of the four gradient pairs an avatar uses: from the seed (the handle) when there is one, so
// a person keeps their colours when the display name changes, else from the name.
int avatarColorIndex(const QString &name, const QString &seed);
QPair<QColor, QColor> avatarGradient(int index);

} // namespace norvi

#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace norvi {

// Overwrites a buffer that held a secret, then empties it. Only storage owned alone is wiped: a
// shared Qt buffer would be copied by the write access, so the reference is dropped instead and
// the other holder wipes its own.
void wipe(QByteArray &bytes);
void wipe(QString &text);
void wipe(std::string &text);

} // namespace norvi

#pragma once

#include <QString>

namespace norvi {

// Picks the English text when the interface language is English, the Russian text otherwise.
// Called each time a view is built, so a language change shows on the next rebuild. Inside a
// QObject write norvi::tr, since QObject::tr would hide it.
QString tr(const QString &ru, const QString &en);

} // namespace norvi

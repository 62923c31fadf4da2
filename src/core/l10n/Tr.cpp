/*
 * Chooses between two ready-made texts by the language set at the call.
 */
#include "Tr.h"

#include "system/AppSettings.h"

namespace norvi {

QString tr(const QString &ru, const QString &en)
{
    return AppSettings::instance().isEn() ? en : ru;
}

} // namespace norvi

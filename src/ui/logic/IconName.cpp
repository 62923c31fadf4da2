/*
 * Splits an icon name into font family and ligature by its suffix alone, without checking that the
 * font has such an icon.
 */
#include "IconName.h"

namespace norvi {

IconGlyph IconGlyph::forName(const QString &name)
{
    static const QString rounded = QStringLiteral("_rounded");
    static const QString outlined = QStringLiteral("_outlined");
    if (name.endsWith(rounded)) {
        return {QStringLiteral("Material Icons Round"), name.chopped(rounded.size())};
    }
    if (name.endsWith(outlined)) {
        return {QStringLiteral("Material Icons Outlined"), name.chopped(outlined.size())};
    }
    // No suffix to cut, so the name is the ligature.
    return {QStringLiteral("Material Icons"), name};
}

} // namespace norvi

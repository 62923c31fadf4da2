#pragma once

#include <QString>

namespace norvi {

// Where a Material icon name is drawn from: "shield_outlined" is "shield" in the outlined set,
// "cloud_off_rounded" is "cloud_off" in the rounded set, any other name is in the filled set.
// The fonts draw an icon for the ligature of its name.
struct IconGlyph
{
    QString family;
    QString ligature;

    static IconGlyph forName(const QString &name);
};

} // namespace norvi

/*
 * Formats a remaining time, leaving anything under an hour, negative values included, to
 * NFormat::countdown.
 */
#include "LeftText.h"

#include "l10n/NFormat.h"

namespace norvi {

QString leftText(std::chrono::microseconds left)
{
    using namespace std::chrono;
    if (left < hours(1))
        return NFormat::countdown(left);
    // Fractions are dropped: 3725.9 s becomes 3725, shown as 1:02:05.
    const qint64 seconds = duration_cast<std::chrono::seconds>(left).count();
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(NFormat::two(seconds / 60 % 60))
        .arg(NFormat::two(seconds % 60));
}

} // namespace norvi

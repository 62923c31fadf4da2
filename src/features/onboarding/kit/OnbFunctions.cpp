#include "OnbFunctions.h"

#include "ApiErrorText.h"
#include "HandleRules.h"
#include "LeftText.h"

#include <algorithm>
#include <cmath>

namespace norvi {

QString OnbFunctions::handleRe() const
{
    return norvi::handleRe().pattern();
}

QString OnbFunctions::handleInputChars() const
{
    return QString::fromLatin1(kHandleInputChars);
}

int OnbFunctions::handleMaxLength() const
{
    return kHandleMaxLength;
}

QString OnbFunctions::apiErrorText(const QString &code) const
{
    return apiErrorTextForCode(code);
}

QString OnbFunctions::leftText(double milliseconds) const
{
    if (!std::isfinite(milliseconds))
        milliseconds = 0;
    // Beyond about 292 thousand years the microseconds would overflow; nobody waits that long.
    const double clampedMs = std::clamp(milliseconds, -9.0e15, 9.0e15);
    return norvi::leftText(std::chrono::microseconds(qint64(clampedMs * 1000.0)));
}

QString OnbFunctions::handleFromInput(const QString &text) const
{
    return norvi::handleFromInput(text);
}

bool OnbFunctions::isHandle(const QString &text) const
{
    return isValidHandle(norvi::handleFromInput(text));
}

} // namespace norvi

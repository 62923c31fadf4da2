/*
 * Forwards the handle rules of HandleRules.h to QML and keeps no state. The check normalises its
 * text first, so a view can pass raw field input.
 */
#include "OnbFunctions.h"

#include "HandleRules.h"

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

QString OnbFunctions::handleFromInput(const QString &text) const
{
    return norvi::handleFromInput(text);
}

bool OnbFunctions::isHandle(const QString &text) const
{
    return isValidHandle(norvi::handleFromInput(text));
}

} // namespace norvi

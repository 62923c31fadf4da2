#include "HandleRules.h"

namespace norvi {

const QRegularExpression &handleRe()
{
    static const QRegularExpression re(QStringLiteral("^[a-z0-9][a-z0-9._-]{1,30}[a-z0-9]$"));
    return re;
}

QString handleFromInput(const QString &text)
{
    return text.trimmed().toLower();
}

bool isValidHandle(const QString &handle)
{
    // In this engine "$" also matches before a final line break, so the match must span the whole
    // text.
    const QRegularExpressionMatch match = handleRe().match(handle);
    return match.hasMatch() && match.capturedLength() == handle.size();
}

} // namespace norvi

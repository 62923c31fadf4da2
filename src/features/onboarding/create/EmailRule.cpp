#include "EmailRule.h"

#include <QRegularExpression>

namespace norvi {

bool isAcceptableEmail(const QString &text)
{
    const QString email = text.trimmed();
    if (email.isEmpty())
        return true;
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    // White space is excluded by the pattern, so "$" cannot stop before a final line break.
    return re.match(email).hasMatch();
}

} // namespace norvi

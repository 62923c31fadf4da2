#include "ApiEnums.h"

namespace norvi {

QString snakeCase(QStringView name)
{
    QString result;
    result.reserve(name.size() + 4);
    for (const QChar c : name) {
        // Only A to Z: other upper-case letters are left as they are.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            result += QLatin1Char('_');
            result += QChar(c.unicode() + ('a' - 'A'));
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace norvi

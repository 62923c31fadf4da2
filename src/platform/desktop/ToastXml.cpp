/*
 * Builds a toast's XML by joining strings. toastXml() sends each value it is given through text(),
 * which cuts it and then calls escaped() to fit it for an attribute or element. Escaping comes
 * after the cut, so no entity is split, but the result can be longer than maxText: 1024 quotes
 * become 6144 characters.
 */
#include "ToastXml.h"

namespace norvi::toast {

namespace {

// Toasts are small: a body from the service that is longer than this is cut, not refused.
constexpr qsizetype maxText = 1024;

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

QString text(const QString &value)
{
    return escaped(value.left(maxText));
}

} // namespace

QString tagFor(int id)
{
    return QString::number(id);
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A whole pair is copied and the index moves past its second half. Tested singly, both
        // halves would be dropped as surrogates, which is what happens to a half left at the end
        // by the cut in text().
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            // A lone surrogate is no character; nor are the control characters XML has no room for.
            if (!c.isSurrogate() && allowedInXml(c.unicode()))
                out += c;
        }
    }
    return out;
}

QString toastXml(const Notification &notification, const QString &openLabel)
{
    const QString launch = text(notification.payload);
    QString xml = QStringLiteral("<toast launch=\"%1\" activationType=\"foreground\"").arg(launch);
    // The presence of a time-out decides here, not its length: zero also gives the long duration.
    if (notification.timeout)
        xml += QLatin1String(" duration=\"long\"");
    xml += QLatin1String("><visual><binding template=\"ToastGeneric\">");
    xml += QStringLiteral("<text>%1</text>").arg(text(notification.title));
    if (!notification.body.isEmpty())
        xml += QStringLiteral("<text>%1</text>").arg(text(notification.body));
    xml += QLatin1String("</binding></visual><actions>");
    // Both values go into one arg() call, so a "%2" inside the label is not taken for a
    // placeholder.
    xml += QStringLiteral("<action content=\"%1\" arguments=\"%2\" activationType=\"foreground\"/>")
               .arg(text(openLabel), launch);
    xml += QLatin1String("</actions></toast>");
    return xml;
}

} // namespace norvi::toast

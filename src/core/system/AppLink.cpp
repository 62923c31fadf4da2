#include "AppLink.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace norvi {

namespace {

const QString scheme = QStringLiteral("norviid");

bool isCodeChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

AppLink::Parsed refuse(AppLink::Rejection why)
{
    return {std::nullopt, why};
}

} // namespace

bool AppLink::hasScheme(const QString &text)
{
    return text.startsWith(scheme + QLatin1Char(':'), Qt::CaseInsensitive);
}

AppLink::Parsed AppLink::parse(const QString &text)
{
    if (text.size() > maxLength)
        return refuse(Rejection::TooLong);
    if (!hasScheme(text))
        return refuse(text.contains(QLatin1Char(':')) ? Rejection::WrongScheme : Rejection::NotALink);

    const QUrl url(text, QUrl::StrictMode);
    // Anything beyond a host and a query (a user, a port, a path, a fragment) is not a link this
    // program makes; a browser that rewrote it is better refused than guessed at.
    if (!url.isValid() || !url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment())
        return refuse(Rejection::Malformed);
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/"))
        return refuse(Rejection::Malformed);
    if (url.host() != QLatin1String("pair"))
        return refuse(Rejection::UnknownAction);

    const QUrlQuery query(url);
    const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
    if (codes.isEmpty())
        return refuse(Rejection::NoCode);
    // Two codes leave no way to tell which one the user meant.
    if (codes.size() > 1)
        return refuse(Rejection::Malformed);
    const QString code = codes.constFirst().trimmed();
    if (code.isEmpty())
        return refuse(Rejection::NoCode);
    if (code.size() > maxCodeLength || !std::all_of(code.begin(), code.end(), isCodeChar))
        return refuse(Rejection::BadCode);
    return {AppLink{Kind::Pair, code.toUpper()}, Rejection::NotALink};
}

const char *AppLink::describe(Rejection rejection)
{
    switch (rejection) {
    case Rejection::NotALink:
        return "not a link";
    case Rejection::TooLong:
        return "too long";
    case Rejection::WrongScheme:
        return "another scheme";
    case Rejection::UnknownAction:
        return "unknown action";
    case Rejection::Malformed:
        return "malformed";
    case Rejection::NoCode:
        return "no code";
    case Rejection::BadCode:
        return "code of the wrong form";
    }
    return "refused";
}

} // namespace norvi

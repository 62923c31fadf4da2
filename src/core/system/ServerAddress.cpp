#include "ServerAddress.h"

#include "l10n/Tr.h"

#include <QDir>
#include <QHostAddress>

namespace norvi {

namespace {

bool isPlain(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("ws");
}

bool isSecure(const QString &scheme)
{
    return scheme == QLatin1String("https") || scheme == QLatin1String("wss");
}

} // namespace

bool ServerAddress::isLoopbackHost(const QString &host)
{
    QString name = host.toLower();
    // "localhost." is the same name written as fully qualified.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost"))
        return true;
    // QUrl keeps IPv6 literals without their brackets.
    QHostAddress address;
    if (!address.setAddress(name))
        return false;
    if (address.isLoopback())
        return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && QHostAddress(v4).isLoopback();
}

ServerAddress::Verdict ServerAddress::check(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return Verdict::notUrl;
    const QString scheme = url.scheme().toLower();
    if (isSecure(scheme))
        return Verdict::allowed;
    if (!isPlain(scheme))
        return Verdict::unsupportedScheme;
    return isLoopbackHost(url.host()) ? Verdict::allowed : Verdict::insecure;
}

QString ServerAddress::canonical(const QUrl &url)
{
    QUrl result;
    const QString scheme = url.scheme().toLower();
    result.setScheme(scheme);
    result.setHost(url.host().toLower());
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    if (port != defaultPort)
        result.setPort(port);
    // "https://host/" and "https://host" are one service (QUrl keeps a lone "/" when stripping).
    QString path = QDir::cleanPath(url.path());
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    result.setPath(path);
    return result.toString();
}

bool ServerAddress::sameService(const QString &a, const QString &b)
{
    return canonical(QUrl(a)) == canonical(QUrl(b));
}

QString ServerAddress::refusal(const QUrl &url, Verdict verdict)
{
    const QString shown =
        url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    switch (verdict) {
    case Verdict::allowed:
        return {};
    case Verdict::insecure:
        return norvi::tr(
                   QStringLiteral("Адрес сервиса %1 в settings.json не защищён: по http:// любой в сети "
                                  "увидел бы токен входа этого компьютера. Укажите адрес https:// (http:// "
                                  "разрешён только для этого компьютера)."),
                   QStringLiteral(
                       "The service address %1 in settings.json is not secure: over http:// "
                       "anyone on the network could read this computer's sign-in token. Use an https:// "
                       "address (http:// is allowed only for this computer itself)."))
            .arg(shown);
    case Verdict::unsupportedScheme:
    case Verdict::notUrl:
        break;
    }
    return norvi::tr(
               QStringLiteral("Адрес сервиса «%1» в settings.json не подходит: нужен адрес https://."),
               QStringLiteral("The service address \"%1\" in settings.json is not usable: it must be an "
                              "https:// address."))
        .arg(shown);
}

} // namespace norvi

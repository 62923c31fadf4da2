/*
 * Turns the state of the realtime channel into one short phrase in Russian or English.
 * ConnectionStatus::of() reads the state, the reason for being offline and the next attempt from a
 * channel and passes them to text(), which picks the phrase by state and takes the reason from
 * offlineText(). Nothing is kept between calls, so a caller has to ask again after a change of
 * status or language.
 */
#include "ConnectionStatus.h"

namespace norvi {

namespace {

QString offlineText(Realtime::Offline offline, bool english)
{
    const auto tr = [english](const QString &ru, const QString &en) { return english ? en : ru; };
    switch (offline) {
    case Realtime::Offline::noNetwork:
        return tr(QStringLiteral("Нет связи: нет сети"), QStringLiteral("Offline: no network"));
    case Realtime::Offline::proxyRefused:
        return tr(QStringLiteral("Нет связи: прокси-сервер отказал"),
                  QStringLiteral("Offline: the proxy refused"));
    case Realtime::Offline::networkSignIn:
        return tr(QStringLiteral("Нет связи: сеть просит вас войти"),
                  QStringLiteral("Offline: the network is asking you to sign in"));
    // Both go to the general sentence below, so a wait with no recorded reason still gets a full
    // phrase.
    case Realtime::Offline::none:
    case Realtime::Offline::unreachable:
        break;
    }
    return tr(QStringLiteral("Нет связи: сервис недоступен"),
              QStringLiteral("Offline: the service cannot be reached"));
}

} // namespace

QString ConnectionStatus::text(Realtime::State state, Realtime::Offline offline, const QDateTime &nextAttempt,
                               bool english)
{
    const auto tr = [english](const QString &ru, const QString &en) { return english ? en : ru; };
    switch (state) {
    case Realtime::State::online:
        return tr(QStringLiteral("На связи"), QStringLiteral("Connected"));
    case Realtime::State::connecting:
        return tr(QStringLiteral("Подключение…"), QStringLiteral("Connecting…"));
    case Realtime::State::idle:
        return tr(QStringLiteral("Нет связи"), QStringLiteral("Offline"));
    case Realtime::State::held:
        // Held with the network up means the computer is on its way to sleep.
        if (offline != Realtime::Offline::noNetwork)
            return tr(QStringLiteral("Подключение…"), QStringLiteral("Connecting…"));
        return offlineText(offline, english);
    // Only this state leaves the switch, so the time of a next attempt is never added to another
    // state's phrase, even when one is passed in.
    case Realtime::State::waiting:
        break;
    }
    QString text = offlineText(offline, english);
    // Waiting with proxyRefused and an attempt due at 14:05:09 local time gives "Offline: the
    // proxy refused · next attempt at 14:05:09"; an invalid time leaves the reason alone.
    if (nextAttempt.isValid()) {
        const QString at = nextAttempt.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        text +=
            tr(QStringLiteral(" · следующая попытка в %1"), QStringLiteral(" · next attempt at %1")).arg(at);
    }
    return text;
}

QString ConnectionStatus::of(const Realtime *realtime, bool english)
{
    if (!realtime)
        return text(Realtime::State::idle, Realtime::Offline::none, {}, english);
    return text(realtime->state(), realtime->offline(), realtime->nextAttempt(), english);
}

} // namespace norvi

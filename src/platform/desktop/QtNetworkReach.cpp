/*
 * Reduces Qt's network information to unknown, offline or online and reports only changes between
 * those three. The constructor takes the first reading and then connects the signals; without a
 * usable backend it returns early, so nothing is connected and the state stays unknown.
 */
#include "QtNetworkReach.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

namespace norvi {

namespace {
Q_LOGGING_CATEGORY(lcReach, "norvi.platform.network")

NetworkReach::Reach reachOf(QNetworkInformation::Reachability reachability)
{
    // Without a default case the compiler can warn when Qt adds a value; such a value would count
    // as online.
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return NetworkReach::Reach::unknown;
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkReach::Reach::offline;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // A service on the local network is reachable with "Local" already.
        break;
    }
    return NetworkReach::Reach::online;
}
} // namespace

QtNetworkReach::QtNetworkReach(QObject *parent)
    : NetworkReach(parent)
{
    if (!QNetworkInformation::loadDefaultBackend()) {
        qCInfo(lcReach) << "no network information on this system; the network is taken to be there";
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcReach) << "the network information cannot tell reachability";
        return;
    }
    m_backend = true;
    qCInfo(lcReach).noquote() << "network information from" << info->backendName();
    // Read before connecting, so the starting state is set without a signal.
    m_reach = reachOf(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, &QtNetworkReach::update);
    // A new medium while offline leads nowhere yet, so it is not reported; while unknown it is.
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] {
        if (m_reach != Reach::offline)
            Q_EMIT routeChanged();
    });
}

void QtNetworkReach::update()
{
    // Several Qt values share one state: going from Local to Online is online both times and ends
    // at the comparison below.
    const Reach now = reachOf(QNetworkInformation::instance()->reachability());
    if (now == m_reach)
        return;
    m_reach = now;
    qCInfo(lcReach) << "network:" << now;
    Q_EMIT reachChanged(now);
}

} // namespace norvi

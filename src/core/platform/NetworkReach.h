#pragma once

#include <QObject>

namespace norvi {

// The system's word on the network: whether there is one and when the way out changed (another
// transport, another default route). A source with no word keeps reporting unknown, and the
// program behaves as if the network were there.
class NetworkReach : public QObject
{
    Q_OBJECT
public:
    enum class Reach
    {
        unknown,
        offline,
        online,
    };
    Q_ENUM(Reach)

    using QObject::QObject;

    virtual Reach reach() const = 0;

Q_SIGNALS:
    void reachChanged(norvi::NetworkReach::Reach reach);
    // The network is up, but by another way than before: connections made over the old one may
    // be dead.
    void routeChanged();
};

} // namespace norvi

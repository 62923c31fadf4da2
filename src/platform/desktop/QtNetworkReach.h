#pragma once

#include "platform/NetworkReach.h"

namespace norvi {

// The system's word on the network through Qt's network information (NetworkManager on Linux,
// the network list manager on Windows). Where no backend loads it reports unknown and never
// changes. Reachability "Disconnected" counts as no network; a change of transport while
// connected counts as a change of route.
class QtNetworkReach final : public NetworkReach
{
    Q_OBJECT
public:
    explicit QtNetworkReach(QObject *parent = nullptr);

    Reach reach() const override { return m_reach; }
    bool hasBackend() const { return m_backend; }

private:
    void update();

    Reach m_reach = Reach::unknown;
    bool m_backend = false;
};

} // namespace norvi

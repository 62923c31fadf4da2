#pragma once

#include "ServerOptions.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace norvi {
class RandomSource;
}

namespace norvi::server {

class FaultInjector;
class HttpFrontend;
class IdentityService;
class Router;

// The running service: state, routes, the HTTP and websocket front on loopback, and the timer
// that applies expiries.
class IdentityServer : public QObject
{
    Q_OBJECT

public:
    explicit IdentityServer(ServerOptions options, QObject *parent = nullptr);
    // With a chosen random source, so tests can make codes and numbers predictable.
    IdentityServer(ServerOptions options, RandomSource &random, QObject *parent = nullptr);
    ~IdentityServer() override;

    // Listens on 127.0.0.1 at the configured port (0: the system picks). False on failure.
    bool listen();
    quint16 port() const { return m_port; }
    QString baseUrl() const;
    IdentityService &service() { return *m_service; }

private:
    ServerOptions m_options;
    std::unique_ptr<IdentityService> m_service;
    std::unique_ptr<Router> m_api;
    std::unique_ptr<Router> m_control;
    std::unique_ptr<FaultInjector> m_faults;
    HttpFrontend *m_frontend = nullptr;
    QTimer *m_sweepTimer = nullptr;
    quint16 m_port = 0;
};

} // namespace norvi::server

#pragma once

#include "ApiRequest.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>

#include <functional>

class QTcpSocket;

namespace norvi::server {

class FaultInjector;
class GuardedTcpServer;
class Router;

// The HTTP side of the service on loopback: turns each request into an ApiRequest, runs the
// router of /api/v1 (and of /control/v1 when enabled), writes the JSON answer, applies the armed
// faults, and lets the websocket upgrade of /api/v1/ws through to newWebSocketConnection.
class HttpFrontend : public QAbstractHttpServer
{
    Q_OBJECT

public:
    HttpFrontend(Router &api, Router *control, FaultInjector &faults, qint64 maxRequestBytes,
                 QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 lets the system pick. Returns the port, or 0 on failure.
    quint16 listenLoopback(quint16 port);
    // Runs before every API request (time-driven state changes are applied there).
    void setBeforeRequest(std::function<void()> hook) { m_beforeRequest = std::move(hook); }
    // Connections held open without an answer by a stall fault are closed.
    void releaseStalled();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ApiResponse run(Router &router, ApiRequest &request);

    Router &m_api;
    Router *m_control;
    FaultInjector &m_faults;
    GuardedTcpServer *m_tcp;
    qint64 m_maxRequestBytes;
    std::function<void()> m_beforeRequest;
    QList<QPointer<QTcpSocket>> m_stalled;
};

} // namespace norvi::server

#pragma once

#include "ApiRequest.h"
#include "GuardedTcpServer.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

class QTcpSocket;

class QWebSocket;

namespace norvi::server {

class FaultInjector;
class Router;

// The HTTP side of the service on loopback: turns each request into an ApiRequest, runs the
// router of /api/v1 (and of /control/v1 when enabled), writes the JSON answer, applies the armed
// faults, and lets the websocket upgrade of /api/v1/ws through to newWebSocketConnection.
class HttpFrontend : public QAbstractHttpServer
{
    Q_OBJECT

public:
    HttpFrontend(Router &api, Router *control, FaultInjector &faults, const GuardedTcpServer::Limits &limits,
                 QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 lets the system pick. Returns the port, or 0 on failure.
    quint16 listenLoopback(quint16 port);
    // Runs before every API request (time-driven state changes are applied there).
    void setBeforeRequest(std::function<void()> hook) { m_beforeRequest = std::move(hook); }
    // The service's clock in ms since the epoch: API answers carry it in their Date header, so
    // clients can tell how far their own clock is off.
    void setServiceTime(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    // Connections held open without an answer by a stall fault are closed.
    void releaseStalled();
    // How often each API operation was asked for ("GET /api/v1/security"), for tests that check a
    // client asks once; the query is not part of the key.
    const QMap<QString, int> &requestCounts() const { return m_requestCounts; }
    void clearRequestCounts() { m_requestCounts.clear(); }
    // The connection a websocket accepted here runs over; nullptr when it is gone.
    QTcpSocket *connectionOf(const QWebSocket &socket) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ApiResponse run(Router &router, ApiRequest &request);
    QByteArray dateHeader() const;

    Router &m_api;
    Router *m_control;
    FaultInjector &m_faults;
    GuardedTcpServer *m_tcp;
    qint64 m_maxRequestBytes;
    std::function<void()> m_beforeRequest;
    std::function<qint64()> m_nowMs;
    QList<QPointer<QTcpSocket>> m_stalled;
    QMap<QString, int> m_requestCounts;
};

} // namespace norvi::server

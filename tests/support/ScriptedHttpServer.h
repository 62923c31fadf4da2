#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace norvi::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it arrived on the wire: nothing is decoded, so tests can assert on the exact
// bytes, the order of the headers and of the query parameters.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QByteArray path;   // percent-encoded, without the query
    QByteArray query;  // without the '?'; empty when there is none
    HeaderList headers;
    QByteArray body;

    // The value of the first header with this name (case-insensitive), or a null array.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return !header(name).isNull(); }
    // Header names in the order they arrived, lower-cased.
    QList<QByteArray> headerNames() const;
    // Query pairs in order, still percent-encoded.
    QList<QPair<QByteArray, QByteArray>> queryItems() const;
    // "POST /api/v1/device/challenge"
    QByteArray line() const { return method + ' ' + path; }
};

// What the server does with one request.
struct ScriptedResponse
{
    enum class Mode
    {
        Complete,    // head and body at once
        NeverAnswer, // keep the connection open and send nothing
        HeadFirst,   // the head at once, the body when the test calls releaseHeldBodies()
        Close,       // close the connection without answering
        CutShort,    // the head and half the body, then close the connection
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    Mode mode = Mode::Complete;

    static ScriptedResponse json(int status, QByteArray body,
                                 QByteArray contentType = QByteArrayLiteral("application/json"));
    static ScriptedResponse empty(int status);
    static ScriptedResponse neverAnswer();
};

// A loopback HTTP/1.1 server for tests on a port the system picks. Every request is recorded;
// the answer comes from the handler, or from the queue of scripted answers when no handler is set
// (a request with neither gets a 599 so that a missing script shows up as a failure).
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    bool listen();
    QUrl url() const; // http://127.0.0.1:<port>
    quint16 port() const { return m_server.serverPort(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void enqueue(ScriptedResponse response) { m_queue.append(std::move(response)); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<QByteArray> requestLines() const;
    int count(QByteArrayView method, QByteArrayView path) const;
    void clearRequests() { m_requests.clear(); }

    // Sends the bodies of every HeadFirst answer sent so far.
    void releaseHeldBodies();

Q_SIGNALS:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool takeRequest(QByteArray &buffer, RecordedRequest &request);
    void answer(QTcpSocket *socket, const RecordedRequest &request);

    QTcpServer m_server;
    Handler m_handler;
    QList<ScriptedResponse> m_queue;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_heldBodies;
};

} // namespace norvi::test

/*
 * Runs the reference service as a child process and sends it control calls over HTTP. start()
 * launches the binary, reads one line of its output and takes the base URL from it; control()
 * builds its addresses on that URL, so it needs a start() that succeeded. A failed start ends in
 * fail(), which gathers the process's own words before stopping it. Waiting for the first line and
 * for HTTP answers spins the event loop, so client code in the same test goes on running
 * meanwhile.
 */
#include "ServerProcess.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>

namespace norvi::test {

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const QStringList &options, quint16 port)
{
    m_failure.clear();
    QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--control")};
    arguments += options;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(NORVI_SERVER_BIN), arguments);
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("it did not start: ") + m_process.errorString());
    // A process that dies early ends the wait at once; readLine() then gives an empty line, which
    // is reported below as having ended without listening.
    if (!QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000))
        return fail(QStringLiteral("it said nothing for 20 s"));
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    static const QRegularExpression listening(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+)$"));
    const auto match = listening.match(line);
    if (!match.hasMatch())
        return fail(line.isEmpty() ? QStringLiteral("it ended without listening")
                                   : QStringLiteral("its first line was \"%1\"").arg(line));
    m_url = QUrl(match.captured(1));
    return true;
}

bool ServerProcess::fail(const QString &why)
{
    // The reference service logs no secrets; its own words are what tell a broken set-up apart.
    if (m_process.state() == QProcess::NotRunning)
        m_process.waitForFinished(0);
    // Read before stop(), while the output still belongs to this run.
    const QString stderrText = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
    m_failure = QStringLiteral("the reference service (%1 %2) failed to come up: %3")
                    .arg(QStringLiteral(NORVI_SERVER_BIN), m_process.arguments().join(u' '), why);
    // An exit code means something only after a normal exit of a process that really started.
    if (m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
        m_process.error() == QProcess::UnknownError)
        m_failure += QStringLiteral("; exit code %1").arg(m_process.exitCode());
    if (!stderrText.isEmpty())
        m_failure += QStringLiteral("; its stderr:\n") + stderrText.right(4000);
    stop();
    return false;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Waiting for the end lets a later start() reuse this object and the same port.
    m_process.kill();
    m_process.waitForFinished(10000);
}

ServerProcess::Json ServerProcess::control(const QByteArray &method, const QString &path,
                                           const std::optional<Json> &body)
{
    QUrl url = m_url;
    url.setPath(QStringLiteral("/control/v1") + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, payload);
    const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000);
    // Stays 0 on a time-out, and also when the reply finished without any HTTP status, such as a
    // refused connection.
    m_lastStatus = finished ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QByteArray answer = finished ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (m_lastStatus < 200 || m_lastStatus >= 300) {
        qWarning().noquote() << "control" << method << path << "->" << m_lastStatus << answer;
        return Json();
    }
    // An empty 2xx answer becomes an empty object, so that callers testing is_null() see a
    // success.
    if (answer.isEmpty())
        return Json::object();
    // The last argument turns parse exceptions off.
    return Json::parse(answer.toStdString(), nullptr, false);
}

bool ServerProcess::advance(qint64 seconds)
{
    return !control("POST", QStringLiteral("/clock/advance"), Json{{"seconds", seconds}}).is_null();
}

} // namespace norvi::test

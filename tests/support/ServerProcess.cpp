/*
 * Brings the reference service up, either directly as a child process or through an HTTP launcher,
 * and talks to it afterwards. Both ways end in takeListeningLine(), which accepts one exact form
 * of line and takes the service's address from it; control() and advance() build on that address,
 * so they need a successful start() first. Failures to start pass through fail(), which composes
 * the text and then stops whatever is running. The waits made with QTest::qWaitFor run the event
 * loop, so the test's own timers and slots may fire meanwhile.
 */
#include "ServerProcess.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>

#include <utility>

namespace norvi::test {

ServerProcess::~ServerProcess()
{
    // The members are still alive at this point, and stopping through the launcher needs
    // m_network.
    stop();
}

namespace {

#ifdef NORVI_SERVER_BIN
const QString serverProgram = QStringLiteral(NORVI_SERVER_BIN);
#else
// Without a built-in path start() insists on the launcher, and this name serves only for the
// failure text.
const QString serverProgram = QStringLiteral("norvi-server");
#endif

const QRegularExpression &listeningLine()
{
    static const QRegularExpression listening(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+)$"));
    return listening;
}

} // namespace

bool ServerProcess::isRunning() const
{
    // A service run by the launcher counts as running for as long as its id is held; the launcher
    // itself is not asked.
    return m_launched != 0 || m_process.state() != QProcess::NotRunning;
}

bool ServerProcess::start(const QStringList &options, quint16 port, Control control)
{
    m_failure.clear();
    QStringList arguments{QStringLiteral("--port"), QString::number(port)};
    if (control == Control::on)
        arguments.append(QStringLiteral("--control"));
    arguments += options;
    m_arguments = arguments;
    const QString launcher = qEnvironmentVariable("NORVI_SERVER_LAUNCHER");
    if (!launcher.isEmpty()) {
        m_launcher = QUrl(launcher);
        return startThroughLauncher(arguments);
    }
#ifndef NORVI_SERVER_BIN
    return fail(QStringLiteral("NORVI_SERVER_LAUNCHER is not set: under Wine the service is started by "
                               "tests/windows/server-launcher (tests/windows/wine-run starts it)"));
#endif
    // Separate channels keep stderr output from getting in front of the "listening on" line, which
    // is read from stdout.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(serverProgram, arguments);
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("it did not start: ") + m_process.errorString());
    // An early exit ends the wait too. If nothing was printed, readLine() gives an empty line,
    // which takeListeningLine() reports as ending without listening.
    if (!QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 20000))
        return fail(QStringLiteral("it said nothing for 20 s"));
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    return takeListeningLine(line);
}

bool ServerProcess::takeListeningLine(const QString &line)
{
    const auto match = listeningLine().match(line);
    if (!match.hasMatch())
        return fail(line.isEmpty() ? QStringLiteral("it ended without listening")
                                   : QStringLiteral("its first line was \"%1\"").arg(line));
    m_url = QUrl(match.captured(1));
    return true;
}

bool ServerProcess::startThroughLauncher(const QStringList &arguments)
{
    m_launcherStderr.clear();
    Json args = Json::array();
    for (const QString &argument : arguments)
        args.push_back(argument.toStdString());
    const Json answer = launcherCall(QStringLiteral("/start"), Json{{"args", args}});
    if (!answer.is_object())
        return fail(QStringLiteral("its launcher at %1 did not answer").arg(m_launcher.toString()));
    // The id is stored before the line is checked, so that fail() can have the launcher stop a
    // service that started but printed something else.
    m_launched = answer.value("id", 0);
    m_launcherStderr = QString::fromStdString(answer.value("stderr", std::string()));
    const QString line = QString::fromStdString(answer.value("line", std::string())).trimmed();
    return takeListeningLine(line);
}

ServerProcess::Json ServerProcess::launcherCall(const QString &path, const Json &body)
{
    QUrl url = m_launcher;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = m_network.post(request, QByteArray::fromStdString(body.dump()));
    const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000);
    const QByteArray answer =
        finished && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    // Malformed JSON gives a discarded value instead of an exception; startThroughLauncher() turns
    // it down with the same is_object() test as null.
    return answer.isEmpty() ? Json() : Json::parse(answer.toStdString(), nullptr, false);
}

bool ServerProcess::fail(const QString &why)
{
    // The reference service logs no secrets; its own words are what tell a broken set-up apart.
    if (m_process.state() == QProcess::NotRunning)
        m_process.waitForFinished(0);
    const QString stderrText = m_launcher.isEmpty()
                                   ? QString::fromUtf8(m_process.readAllStandardError()).trimmed()
                                   : m_launcherStderr.trimmed();
    m_failure = QStringLiteral("the reference service (%1 %2) failed to come up: %3")
                    .arg(serverProgram, m_arguments.join(u' '), why);
    // UnknownError is what QProcess reports when no error has occurred, so a program that could
    // not be started adds no exit code.
    if (m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit &&
        m_process.error() == QProcess::UnknownError)
        m_failure += QStringLiteral("; exit code %1").arg(m_process.exitCode());
    if (!stderrText.isEmpty())
        m_failure += QStringLiteral("; its stderr:\n") + stderrText.right(4000);
    // Stopping comes last because the text above reads the process's state and exit code, which a
    // kill changes.
    stop();
    return false;
}

void ServerProcess::stop()
{
    if (m_launched != 0) {
        // The id is reset before the call goes out, so a second stop() sends nothing for the same
        // service.
        launcherCall(QStringLiteral("/stop/%1").arg(std::exchange(m_launched, 0)), Json::object());
        return;
    }
    if (m_process.state() == QProcess::NotRunning)
        return;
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
    // The status is 0 on a timeout and also when the connection failed, since the attribute is
    // then unset.
    m_lastStatus = finished ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const QByteArray answer = finished ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (m_lastStatus < 200 || m_lastStatus >= 300) {
        qWarning().noquote() << "control" << method << path << "->" << m_lastStatus << answer;
        return Json();
    }
    // Null is kept for failure, and advance() tests for it, so a success without a body becomes an
    // empty object.
    if (answer.isEmpty())
        return Json::object();
    return Json::parse(answer.toStdString(), nullptr, false);
}

bool ServerProcess::advance(qint64 seconds)
{
    return !control("POST", QStringLiteral("/clock/advance"), Json{{"seconds", seconds}}).is_null();
}

} // namespace norvi::test

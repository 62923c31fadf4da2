/*
 * Sends one HTTP request to the control API and turns the outcome, including a failed connection,
 * into a ControlReply instead of an exception.
 */
#include "ControlClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoroNetworkReply>

namespace norvi::devctl {

// Trailing slashes are removed because call() appends a path that starts with one.
ControlClient::ControlClient(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
{
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QCoro::Task<ControlReply> ControlClient::call(QByteArray method, QString path, std::optional<Json> body)
{
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/control/v1") + path));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(30000);
    QByteArray data;
    if (body) {
        data = QByteArray::fromStdString(body->dump());
        request.setRawHeader("Content-Type", "application/json");
    }
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, data);
    co_await reply;
    ControlReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no answer arrived, for example after the 30-second timeout; 0 marks
    // that case.
    result.status = status.isValid() ? status.toInt() : 0;
    if (result.status == 0)
        result.networkError = reply->errorString();
    const QByteArray raw = reply->readAll();
    if (!raw.isEmpty()) {
        // With exceptions off, invalid JSON yields a discarded value, which becomes null below.
        result.body = Json::parse(raw.constBegin(), raw.constEnd(), nullptr, false);
        if (result.body.is_discarded())
            result.body = nullptr;
    }
    reply->deleteLater();
    co_return result;
}

} // namespace norvi::devctl

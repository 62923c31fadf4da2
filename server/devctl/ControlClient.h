#pragma once

#include "Json.h"

#include <QNetworkAccessManager>
#include <QString>

#include <qcorotask.h>

namespace norvi::devctl {

using norvi::server::Json;

// One answer of the control API.
struct ControlReply
{
    int status = 0; // 0: the service could not be reached
    Json body;
    QString networkError;

    bool ok() const { return status >= 200 && status < 300; }
};

// Talks to the service's control API at a base address such as http://127.0.0.1:8787.
class ControlClient
{
public:
    explicit ControlClient(QString baseUrl);

    QCoro::Task<ControlReply> call(QByteArray method, QString path, std::optional<Json> body = std::nullopt);

private:
    QString m_baseUrl;
    QNetworkAccessManager m_network;
};

} // namespace norvi::devctl

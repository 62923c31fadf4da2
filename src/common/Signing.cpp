/*
 * Builds the texts to be signed: each public function puts its fields in a fixed order and hands
 * them to build, which puts the prefix and a kind in front. The kind keeps a signature made for
 * one purpose from matching another.
 */
#include "Signing.h"

namespace norvi::signing {

namespace {
QString build(const char *kind, std::initializer_list<QString> fields)
{
    QString text = QLatin1String(prefix) + QLatin1Char(':') + QLatin1String(kind);
    for (const QString &field : fields)
        text += QLatin1Char(':') + field;
    return text;
}
} // namespace

QString sessionMessage(const QString &deviceId, const QString &challenge)
{
    return build("session", {deviceId, challenge});
}

QString enrollMessage(const QString &publicKey, const QString &challenge)
{
    return build("enroll", {publicKey, challenge});
}

QString sensitiveMessage(const QString &method, const QString &path, const QString &challenge)
{
    return build("sensitive", {method.toUpper() + QLatin1Char(' ') + path, challenge});
}

QString approvalMessage(const QString &approvalId, const QString &decision, std::optional<int> number)
{
    // A missing number is signed as "-", so it differs from a picked 0 and the field count stays
    // the same.
    return build("approval", {approvalId, decision, number ? QString::number(*number) : QStringLiteral("-")});
}

QString assistMessage(const QString &requestId, const QString &decision,
                      const std::optional<QString> &verifyCode)
{
    return build("assist", {requestId, decision, verifyCode ? *verifyCode : QStringLiteral("-")});
}

} // namespace norvi::signing

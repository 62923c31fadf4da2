#include "Base64Url.h"

namespace norvi {

QString base64UrlEncode(QByteArrayView bytes)
{
    return QString::fromLatin1(
        bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64UrlDecode(QStringView text)
{
    QByteArray data = text.toLatin1();
    for (char c : data) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok)
            return std::nullopt;
    }
    if (data.size() % 4 == 1)
        return std::nullopt;
    while (data.size() % 4 != 0)
        data.append('=');
    auto result = QByteArray::fromBase64Encoding(data, QByteArray::Base64UrlEncoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace norvi

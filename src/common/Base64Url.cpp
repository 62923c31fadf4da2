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
    // The bits of the last character that fall beyond the final byte must be zero; otherwise
    // several texts ("AA", "AB" ... "AP") would decode to the same bytes, and a value compared or
    // looked up as text would not be the value that was checked.
    if (base64UrlEncode(result.decoded) != text)
        return std::nullopt;
    return result.decoded;
}

} // namespace norvi

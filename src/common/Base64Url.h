#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvi {

// URL-safe base64 without padding, as used for keys, seeds and signatures on the wire.
QString base64UrlEncode(QByteArrayView bytes);

// Restores the padding, then decodes. Rejects characters outside the URL-safe alphabet and
// lengths that no encoding produces, so a damaged value never decodes to something else.
std::optional<QByteArray> base64UrlDecode(QStringView text);

} // namespace norvi

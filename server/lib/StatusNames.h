#pragma once

#include <QLatin1String>
#include <QString>

#include <utility>

namespace norvi::server {

// The text a request's status is stored and sent as. Each table lists every value once; Expired
// is the answer for anything it lacks, so a value this version does not know is treated as
// over, never as usable.
template <typename Status, std::size_t N>
QString statusName(const std::pair<Status, const char *> (&names)[N], Status status)
{
    for (const auto &[value, name] : names) {
        if (value == status)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("expired");
}

template <typename Status, std::size_t N>
Status statusNamed(const std::pair<Status, const char *> (&names)[N], const QString &text)
{
    for (const auto &[value, name] : names) {
        if (text == QLatin1String(name))
            return value;
    }
    return Status::Expired;
}

} // namespace norvi::server

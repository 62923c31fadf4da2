#pragma once

#include <QString>

#include <stdexcept>

namespace norvi {

// A malformed answer or record: a member missing, of the wrong type or unparsable. It is not an
// ApiException. The text names the member, never its value, so nothing secret can leak into it.
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const QString &what)
        : std::runtime_error(what.toStdString())
    {}
};

} // namespace norvi

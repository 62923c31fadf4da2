#pragma once

#include <QString>

#include <stdexcept>

namespace norvi {

// A protected file could not be read, written or removed. The text names the file and the
// system's reason, never the secret.
class SecretStoreError : public std::runtime_error
{
public:
    explicit SecretStoreError(const QString &what)
        : std::runtime_error(what.toStdString())
    {}
};

} // namespace norvi

#pragma once

#include <QByteArray>
#include <QString>

namespace norvi {

// A small file that only its owner may read (mode 0600, in a directory of mode 0700 when we make
// it), created whole or not at all: its content is written and flushed under a temporary name and
// then linked into place, so no reader ever sees it half-written or with wider permissions, and
// of two processes creating it at once exactly one wins.
class PrivateFile
{
public:
    enum class Status
    {
        Missing,
        Present,
        Unreadable, // there is something at the path, but it cannot be read as a file
    };

    struct Content
    {
        Status status = Status::Missing;
        QByteArray bytes;
    };

    enum class Created
    {
        Created,
        AlreadyExists, // someone else created it first; read theirs
        Failed,
    };

    // Reads at most maxSize + 1 bytes, so a caller can tell an oversized file from a right one.
    static Content read(const QString &path, qsizetype maxSize);
    static Created create(const QString &path, QByteArrayView bytes);
    static bool exists(const QString &path);
    static bool remove(const QString &path);
};

} // namespace norvi

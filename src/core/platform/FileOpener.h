#pragma once

#include <QString>

namespace norvi {

class FileOpener
{
public:
    virtual ~FileOpener() = default;
    // Opens an existing local file with its default application; false when that failed.
    virtual bool openFile(const QString &path) = 0;
};

} // namespace norvi

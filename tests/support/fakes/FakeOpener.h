#pragma once

#include "platform/FileOpener.h"
#include "platform/UrlOpener.h"

#include <QList>
#include <QStringList>

namespace norvi::fakes {

// Records what would have been opened; succeeds unless told to fail.
class FakeOpener final : public UrlOpener, public FileOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return !fail;
    }
    bool openFile(const QString &path) override
    {
        files << path;
        return !fail;
    }

    QList<QUrl> urls;
    QStringList files;
    bool fail = false;
};

} // namespace norvi::fakes

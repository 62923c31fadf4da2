/*
 * Asks QStandardPaths afresh on each call and passes its answer on unchanged, including the empty
 * text that means a folder cannot be determined.
 */
#include "StandardSaveFolders.h"

#include <QStandardPaths>

namespace norvi {

QString StandardSaveFolders::downloads() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString StandardSaveFolders::documents() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString StandardSaveFolders::home() const
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

} // namespace norvi

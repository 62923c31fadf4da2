#pragma once

#include "SaveFolders.h"

namespace norvi {

// The downloads, documents and home folders the platform reports through QStandardPaths.
class StandardSaveFolders final : public SaveFolders
{
public:
    QString downloads() const override;
    QString documents() const override;
    QString home() const override;
};

} // namespace norvi

#pragma once

#include "SaveFolders.h"

namespace norvi {

// The downloads and documents folders the platform reports through QStandardPaths.
class StandardSaveFolders final : public SaveFolders
{
public:
    QString downloads() const override;
    QString documents() const override;
};

} // namespace norvi

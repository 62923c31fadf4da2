#pragma once

#include <QString>

namespace norvi {

// The user's folders a save dialog may open in. An empty text means the platform reports none.
class SaveFolders
{
public:
    virtual ~SaveFolders() = default;
    virtual QString downloads() const = 0;
    virtual QString documents() const = 0;
    virtual QString home() const = 0;
};

} // namespace norvi

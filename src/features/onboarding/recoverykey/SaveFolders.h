#pragma once

#include <QString>

namespace norvi {

// The user's folders a saved file may go to. An empty text means the platform reports none.
class SaveFolders
{
public:
    virtual ~SaveFolders() = default;
    virtual QString downloads() const = 0;
    virtual QString documents() const = 0;
};

} // namespace norvi

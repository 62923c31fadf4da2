#pragma once

#include <QString>

namespace norvi {

class ComputerInfo
{
public:
    virtual ~ComputerInfo() = default;
    // The computer's name as the system reports it; empty when it cannot be read.
    virtual QString computerName() const = 0;
};

} // namespace norvi

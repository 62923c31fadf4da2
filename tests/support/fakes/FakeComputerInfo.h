#pragma once

#include "platform/ComputerInfo.h"

namespace norvi::fakes {

class FakeComputerInfo final : public ComputerInfo
{
public:
    explicit FakeComputerInfo(QString name = QStringLiteral("TEST-PC"))
        : name(std::move(name))
    {}
    QString computerName() const override { return name; }

    // Empty stands for a name the system could not tell.
    QString name;
};

} // namespace norvi::fakes

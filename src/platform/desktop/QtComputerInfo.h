/*
 * Answers the computer name afresh on each call, keeping no state.
 */
#pragma once

#include "platform/ComputerInfo.h"

namespace norvi {

class QtComputerInfo final : public ComputerInfo
{
public:
    QString computerName() const override;
};

} // namespace norvi

#pragma once

#include "platform/UserVerifier.h"

namespace norvi {

// For platforms where no verification can be built yet (Windows Hello needs the WinRT headers).
class UnsupportedUserVerifier final : public UserVerifier
{
    Q_OBJECT
public:
    using UserVerifier::UserVerifier;

    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<Result> verify(QString reason) override
    {
        Q_UNUSED(reason)
        co_return Result::NotSupported;
    }
};

} // namespace norvi

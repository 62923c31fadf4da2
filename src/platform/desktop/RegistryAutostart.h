#pragma once

#include "platform/Autostart.h"

namespace norvi {

// Start with Windows through the current user's Run key (value named after the entry).
class RegistryAutostart final : public Autostart
{
public:
    explicit RegistryAutostart(AutostartEntry entry);

    std::optional<bool> isEnabled() override;
    bool enable() override;
    bool disable() override;

private:
    std::wstring command() const;

    AutostartEntry m_entry;
};

} // namespace norvi

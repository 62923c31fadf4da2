/*
 * Turns an autostart entry into one command line and keeps it as a value in the Run key.
 * isEnabled() and enable() both build that line through command() and compare it with the stored
 * value, so a changed executable path or argument list counts as not enabled. Nothing is cached
 * between calls.
 */
#include "RegistryAutostart.h"

#include "windows/RunKey.h"

#include <QDir>

namespace norvi {

RegistryAutostart::RegistryAutostart(AutostartEntry entry)
    : m_entry(std::move(entry))
{}

std::wstring RegistryAutostart::command() const
{
    std::vector<std::wstring> arguments;
    for (const QString &arg : m_entry.arguments)
        arguments.push_back(arg.toStdWString());
    return win::runCommand(QDir::toNativeSeparators(m_entry.executable).toStdWString(), arguments);
}

std::optional<bool> RegistryAutostart::isEnabled()
{
    if (m_entry.name.isEmpty() || !QDir::isAbsolutePath(m_entry.executable))
        return std::nullopt;
    switch (win::queryRunValue(m_entry.name.toStdWString(), command())) {
    case win::RunValueState::Matches:
        return true;
    case win::RunValueState::Absent:
    case win::RunValueState::Differs:
        return false;
    case win::RunValueState::Error:
        break;
    }
    return std::nullopt;
}

bool RegistryAutostart::enable()
{
    if (m_entry.name.isEmpty() || !QDir::isAbsolutePath(m_entry.executable))
        return false;
    // A matching value is left as it is; an absent, differing or unreadable one goes on to the
    // write.
    if (win::queryRunValue(m_entry.name.toStdWString(), command()) == win::RunValueState::Matches)
        return true;
    return win::setRunValue(m_entry.name.toStdWString(), command());
}

bool RegistryAutostart::disable()
{
    return !m_entry.name.isEmpty() && win::deleteRunValue(m_entry.name.toStdWString());
}

} // namespace norvi

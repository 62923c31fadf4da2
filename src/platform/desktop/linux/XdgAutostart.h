#pragma once

#include "platform/Autostart.h"

namespace norvi {

// Start with the session through an XDG autostart entry: <config>/autostart/<name>.desktop,
// where <config> is $XDG_CONFIG_HOME or ~/.config.
class XdgAutostart final : public Autostart
{
public:
    // configHome replaces the XDG configuration directory (tests); empty means the user's.
    explicit XdgAutostart(AutostartEntry entry, QString configHome = {});

    std::optional<bool> isEnabled() override;
    bool enable() override;
    bool disable() override;

    QString filePath() const;

    // The Exec value for the program and its arguments, quoted and escaped as desktop entries
    // require; empty when a part cannot be written into one (a control character).
    static QString execValue(const QString &executable, const QStringList &arguments);

private:
    QByteArray content() const;
    void removeFormerEntries();

    AutostartEntry m_entry;
    QString m_configHome;
};

} // namespace norvi

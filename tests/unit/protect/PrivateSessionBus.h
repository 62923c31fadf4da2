#pragma once

#include "DBusDaemon.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace norvi::test {

// A D-Bus session bus of the test's own, without service activation, with a gnome-keyring-daemon
// on it on demand. Nothing of the user's session is touched: the keyring lives in a temporary
// directory and the login collection is made unlocked with a throw-away password.
//
// start() must run before anything in the process connects to the session bus, since the D-Bus
// libraries keep their first connection for the life of the process.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // Empty on success, else why it could not be done (a missing program, for instance).
    QString start();
    QString startKeyring();
    void stopKeyring();
    // Locks or unlocks the keyring's login collection, as the desktop would at a screen lock or
    // when the user types the password; no prompt is involved. Empty on success.
    QString lockKeyring();
    QString unlockKeyring();

    QString address() const { return m_address; }

private:
    DBusDaemon m_bus;
    QProcess m_keyring;
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_address;
};

} // namespace norvi::test

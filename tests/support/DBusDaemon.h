#pragma once

#include <QProcess>
#include <QString>

namespace norvi::test {

// A dbus-daemon of the test's own: a session-type bus without service activation, listening in a
// directory the test chooses. Nothing of the user's session or of the system bus is touched.
class DBusDaemon
{
public:
    DBusDaemon() = default;
    ~DBusDaemon();
    DBusDaemon(const DBusDaemon &) = delete;
    DBusDaemon &operator=(const DBusDaemon &) = delete;

    // Writes the bus configuration into `directory`, where the bus also listens (on `socket`
    // when given, so its address can be known before it starts), starts the daemon and waits for
    // its address. Empty on success, else why it failed.
    QString start(const QString &directory, const QString &socket = QString());
    void stop();

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace norvi::test

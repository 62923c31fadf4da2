#pragma once

#include "DBusDaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// A D-Bus daemon of the test's own (no service activation, nothing of the machine's) with mock
// services of python-dbusmock on it. The code under test gets a connection to it, so neither the
// user's session bus nor the system bus is ever touched.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Why this machine cannot run the bus tests; empty when it can.
    static QString missingTools();

    bool start();
    // Why start() failed, for QVERIFY2.
    QString failure() const { return m_failure; }
    QString address() const;
    // A client connection of its own, as the code under test would have.
    QDBusConnection connect();

    // Runs `python3 -m dbusmock --session --template <name>` and waits until it owns busName.
    // name is a stock template or the path of one; parameters is the template's JSON.
    bool startMock(const QString &templateName, const QString &busName, const QString &parameters = {});
    void stopMock(const QString &busName);

    // Calls a method of dbusmock's control interface on the mock's main object.
    QDBusMessage callMock(const QString &busName, const QString &path, const QString &method,
                          const QVariantList &arguments = {});
    // The argument lists of every logged call of method, oldest first.
    QList<QVariantList> methodCalls(const QString &busName, const QString &path, const QString &method);
    bool emitSignal(const QString &busName, const QString &path, const QString &interface,
                    const QString &name, const QString &signature, const QVariantList &arguments);

private:
    QTemporaryDir m_dir;
    norvi::test::DBusDaemon m_daemon;
    QStringList m_connections;
    QString m_failure;
    QMap<QString, std::shared_ptr<QProcess>> m_mocks;
};

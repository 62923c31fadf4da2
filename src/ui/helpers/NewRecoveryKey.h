#pragma once

#include "api/ApiEnums.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace norvi {

// A recovery key the service has just issued in place of the old one, on its way to the key page
// the shell shows over the page that asked for it. The page that asked waits for closed() and then
// reads saved(): the rotation counts as done only once the service has recorded how the user kept
// the key. The key is wiped from memory when this object goes.
class NewRecoveryKey : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that issues a new key")
    // For the key page only; never logged.
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    // Reports to the service how the key was kept; fails when the service did not record it.
    using Report = std::function<QCoro::Task<>(RecoverySaveMethod)>;

    NewRecoveryKey(QString key, Report report, QObject *parent = nullptr);
    ~NewRecoveryKey() override;

    QString key() const { return m_key; }
    // A key page took it.
    bool isOpen() const { return m_open; }
    // The service recorded the save method.
    bool saved() const { return m_saved; }
    bool isClosed() const { return m_closed; }

    // The user kept the key (typed its last four): reports the method, then asks the shell to close
    // the key page whether or not the report went through; a failed report is not shown. A second
    // call while one is on its way, or after the key was recorded, does nothing.
    static QCoro::Task<> keep(QPointer<NewRecoveryKey> request, RecoverySaveMethod method);

    // The shell put the key page on screen.
    Q_INVOKABLE void open() { m_open = true; }
    // The key page is gone, by keep() or otherwise.
    Q_INVOKABLE void close();

Q_SIGNALS:
    // The key page should go if it is still the one on top.
    void closeWanted();
    void closed();

private:
    QString m_key;
    Report m_report;
    bool m_open = false;
    bool m_reporting = false;
    bool m_saved = false;
    bool m_closed = false;
};

} // namespace norvi

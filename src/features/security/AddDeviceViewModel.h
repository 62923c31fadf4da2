#pragma once

#include "api/Models.h"
#include "helpers/PageModel.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class ClockTimer;

// The "Add a device" page: asks the service for a pairing code of the signed-in account (after
// the user's verification: whoever holds the code joins the account), shows it with its
// countdown and its link, and ends with a toast once the service reports a device that was not
// in the account when the code was issued. The code is a secret: it is never logged, and it is
// forgotten when it expires, when the device joined and when the page goes.
class AddDeviceViewModel : public PageModel<SecurityOverview>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // The code as two groups of four ("ABCD", "EFGH"); empty unless Showing.
    Q_PROPERTY(QStringList codeGroups READ codeGroups NOTIFY phaseChanged)
    // norviid://pair?code=…; empty unless Showing.
    Q_PROPERTY(QString link READ link NOTIFY phaseChanged)
    // "4:59", read on the page's clock every second while Showing.
    Q_PROPERTY(QString leftText READ leftText NOTIFY ticked)
    // What went wrong (Failed) or why nothing is shown (Refused), in the current language.
    Q_PROPERTY(QString failureText READ failureText NOTIFY phaseChanged)

public:
    enum class Phase
    {
        Preparing, // loading the account's devices, verifying the user, asking for the code
        Showing,
        Expired,
        Refused, // the user did not confirm
        Failed,
        Joined
    };
    Q_ENUM(Phase)

    explicit AddDeviceViewModel(QObject *parent = nullptr);
    ~AddDeviceViewModel() override;

    Phase phase() const { return m_phase; }
    QStringList codeGroups() const;
    QString link() const { return m_code ? m_code->link : QString(); }
    QString leftText() const;
    QString failureText() const { return m_failureText; }

    // Another code, after one expired or could not be had.
    Q_INVOKABLE void newCode();
    // The page goes: the code is forgotten first.
    Q_INVOKABLE void detach();

    // The same as newCode, ending when the code is shown or refused; true when it is shown.
    QCoro::Task<bool> issueAsync();

Q_SIGNALS:
    void phaseChanged();
    void ticked();
    // The device joined: the view closes the page (the toast is already shown).
    void closeWanted();

protected:
    QCoro::Task<SecurityOverview> fetch() override;
    void loaded() override;

private:
    void setPhase(Phase phase);
    QCoro::Task<> checkJoined(QString name);
    void forgetCode();
    void tick();
    qint64 msLeft() const;

    Phase m_phase = Phase::Preparing;
    std::optional<PairingCode> m_code;
    QString m_failureText;
    // The account's devices when the code was asked for; nullopt until the first load.
    std::optional<QSet<QString>> m_known;
    bool m_issuing = false;
    QPointer<ClockTimer> m_ticker;
};

} // namespace norvi

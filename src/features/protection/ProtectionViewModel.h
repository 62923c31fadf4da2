#pragma once

#include "api/Models.h"
#include "crypto/Dpapi.h"
#include "helpers/PageModel.h"
#include "helpers/RecordListModel.h"
#include "platform/UserVerifier.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

class AppSettings;

// The checks of the protection tab: the score as a ring and the five checks, each with its fix
// while it is open (the account website, the security page, a new recovery key, trusted
// contacts). A check the service did not list counts as not done.
class ProtectionViewModel : public PageModel<SecurityOverview>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::DataLoader::State state READ state NOTIFY contentChanged)
    Q_PROPERTY(int score READ score NOTIFY contentChanged)
    Q_PROPERTY(QString scoreLine READ scoreLine NOTIFY contentChanged)
    // key (the check's name), icon, heading, text, done, actionLabel (empty: no action).
    Q_PROPERTY(norvi::RecordListModel *checks READ checks CONSTANT)
    // This computer's row: where its device key is kept and how strong that is.
    Q_PROPERTY(QString keyText READ keyText NOTIFY contentChanged)
    Q_PROPERTY(bool keyWeaker READ keyWeaker NOTIFY contentChanged)
    // How to make it stronger; empty when there is nothing to do.
    Q_PROPERTY(QString keyFixText READ keyFixText NOTIFY contentChanged)
    // Platform verification when it is off or not available; empty when it is on.
    Q_PROPERTY(QString verificationText READ verificationText NOTIFY contentChanged)
    Q_PROPERTY(bool canTurnOnVerification READ canTurnOnVerification NOTIFY contentChanged)

public:
    explicit ProtectionViewModel(QObject *parent = nullptr);

    // The checks in the order they are shown.
    static const QList<ProtectionCheck> &order();
    static QString checkName(ProtectionCheck check);
    static bool isDone(const Protection &protection, ProtectionCheck check);
    static QString checkTitle(ProtectionCheck check);
    // The line under the title; threshold is the contact approvals a recovery needs.
    static QString checkText(ProtectionCheck check, bool done, int threshold);
    // The fix's button label; empty for a check that has no fix.
    static QString actionLabel(ProtectionCheck check);
    // The account website: the service's address followed by "/account".
    static QUrl accountSite(const QUrl &service);

    DataLoader::State state() const { return loader()->state(); }
    int score() const { return data() ? data()->protection.score : 0; }
    QString scoreLine() const;
    RecordListModel *checks() const { return m_checks; }

    // The services the key row reads; none set means the active data protection and the
    // program's settings.
    void setDataProtection(Dpapi *dpapi) { m_dpapi = dpapi; }
    void setSettings(AppSettings *settings) { m_settings = settings; }

    static QString keyTextOf(Dpapi::KeyPlace place);
    QString keyText() const { return keyTextOf(keyPlace()); }
    bool keyWeaker() const { return keyPlace() == Dpapi::KeyPlace::UserFile; }
    QString keyFixText() const;
    QString verificationText() const;
    bool canTurnOnVerification() const;
    // Switches "Confirm with your system password" on (switching on needs no verification).
    Q_INVOKABLE void turnOnVerification();

    // Runs the fix of the check with that name.
    Q_INVOKABLE void fix(const QString &check);
    Q_INVOKABLE void openSite();
    Q_INVOKABLE void newRecoveryKey();
    QCoro::Task<bool> newRecoveryKeyAsync();

protected:
    QCoro::Task<SecurityOverview> fetch() override;
    void loaded() override;

private:
    void updateRows();
    Dpapi::KeyPlace keyPlace() const;
    AppSettings &settings() const;

    RecordListModel *m_checks;
    Dpapi *m_dpapi = nullptr;
    AppSettings *m_settings = nullptr;
    std::optional<UserVerifier::Availability> m_verification;
};

} // namespace norvi

#pragma once

#include "OverviewNotices.h"
#include "api/Models.h"
#include "helpers/PageModel.h"
#include "helpers/RecordListModel.h"

#include <QTime>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

// What the overview loads: the account's overview and its security overview, fetched together.
struct HubData
{
    Overview overview;
    SecurityOverview security;
};

// The overview tab: the greeting, the one-line summary, the protection card, the warning while
// somebody recovers the account (with its cancel), a banner per contact who asks for help and the
// four product cards. The banners and the avatar follow the session at once; the rest follows
// the loaded data, which reloads on every new revision of the session.
class HubViewModel : public PageModel<HubData>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::DataLoader::State state READ state NOTIFY contentChanged)
    Q_PROPERTY(QString meName READ meName NOTIFY contentChanged)
    Q_PROPERTY(QString meHandle READ meHandle NOTIFY contentChanged)
    Q_PROPERTY(QString greetingLine READ greetingLine NOTIFY contentChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY contentChanged)
    Q_PROPERTY(int score READ score NOTIFY contentChanged)
    Q_PROPERTY(QString protectionLine READ protectionLine NOTIFY contentChanged)
    // Somebody is recovering this account (collecting, waiting or ready).
    Q_PROPERTY(bool recoveryRunning READ recoveryRunning NOTIFY contentChanged)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY cancellingChanged)
    // Unanswered help requests: key (the id), displayName, handle, title.
    Q_PROPERTY(norvi::RecordListModel *assists READ assists CONSTANT)
    // The four products in their fixed order: key (mail, vpn, notes, tweak), name, status, connected,
    // openable.
    Q_PROPERTY(norvi::RecordListModel *products READ products CONSTANT)
    // A flood of sign-in requests in the last day and a computer clock that is off; they follow
    // the session, not the loaded data.
    Q_PROPERTY(norvi::OverviewNotices *notices READ notices CONSTANT)

public:
    explicit HubViewModel(QObject *parent = nullptr);

    // The greeting for a local time of day, in the current language.
    static QString greeting(QTime time);
    // The first word of a display name, trimmed.
    static QString firstName(const QString &displayName);
    static QString summaryOf(const Overview &overview);
    static QString protectionLineOf(const Overview &overview, const SecurityOverview &security);
    static bool isRecoveryRunning(const SecurityOverview &security);

    DataLoader::State state() const { return loader()->state(); }
    QString meName() const;
    QString meHandle() const;
    QString greetingLine() const;
    QString summary() const;
    int score() const;
    QString protectionLine() const;
    bool recoveryRunning() const;
    bool cancelling() const { return m_cancelling; }
    RecordListModel *assists() const { return m_assists; }
    RecordListModel *products() const { return m_products; }
    OverviewNotices *notices() const { return m_notices; }

    // Cancels the running recovery of this account, then waits for the page's data to reload.
    Q_INVOKABLE void cancelRecovery();
    QCoro::Task<bool> cancelRecoveryAsync();
    // Opens a product's page in the browser; a product the overview does not list does nothing.
    Q_INVOKABLE void openProduct(const QString &product);
    // Asks the shell for the assist page of that help request.
    Q_INVOKABLE void openAssist(const QString &requestId);
    // The header's avatar and the protection card lead to tabs.
    Q_INVOKABLE void openTab(const QString &tab);

Q_SIGNALS:
    void cancellingChanged();

protected:
    QCoro::Task<HubData> fetch() override;
    void loaded() override;
    void sessionNotified() override;

private:
    void updateAssists();
    void updateProducts();

    RecordListModel *m_assists;
    RecordListModel *m_products;
    OverviewNotices *m_notices;
    bool m_cancelling = false;
};

} // namespace norvi

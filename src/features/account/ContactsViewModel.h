#pragma once

#include "api/Models.h"
#include "helpers/PageModel.h"
#include "helpers/RecordListModel.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

// The trusted contacts page: the user's own contacts (invited or active) against the account's
// limit, the accounts the user helps, inviting with a one-time code and link, accepting an
// invitation received from someone else, and removing either kind of relation.
//
// An invitation that has been made is held as `invite` while its dialog is open (the view opens
// it on inviteReady()); the page reloads when the dialog closes, however it closes.
class ContactsViewModel : public PageModel<ContactsOverview>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::DataLoader::State state READ state NOTIFY contentChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY contentChanged)
    Q_PROPERTY(QString mineLabel READ mineLabel NOTIFY contentChanged)
    // key (the relation id), active, label, handleLine, avatarName, seed.
    Q_PROPERTY(norvi::RecordListModel *mine READ mine CONSTANT)
    // key (the relation id), name, seed, sinceLine.
    Q_PROPERTY(norvi::RecordListModel *helping READ helping CONSTANT)
    Q_PROPERTY(bool atLimit READ atLimit NOTIFY contentChanged)
    // The invite button's tool tip at the limit; empty below it.
    Q_PROPERTY(QString limitText READ limitText NOTIFY contentChanged)
    Q_PROPERTY(bool inviting READ inviting NOTIFY invitingChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode NOTIFY inviteChanged)
    Q_PROPERTY(QString inviteLink READ inviteLink NOTIFY inviteChanged)
    Q_PROPERTY(QString inviteExplanation READ inviteExplanation NOTIFY inviteChanged)

public:
    explicit ContactsViewModel(QObject *parent = nullptr);

    // An invitation code as typed: every white-space character removed, upper-cased.
    static QString normalizedCode(const QString &typed);
    // The name a question about a relation uses: for an own contact the display name, the
    // handle, else "Contact"; for a helped account its display name.
    static QString nameOf(const TrustedContact &contact);
    // "Today", "Yesterday" or the short date: the day of a full date, without its time.
    static QString dayOf(const QDateTime &t, const Clock &clock);

    DataLoader::State state() const { return loader()->state(); }
    QString notice() const;
    QString mineLabel() const;
    RecordListModel *mine() const { return m_mine; }
    RecordListModel *helping() const { return m_helping; }
    int count() const { return data() ? int(data()->mine.size()) : 0; }
    int max() const { return data() ? data()->max : 0; }
    bool atLimit() const { return data() && count() >= max(); }
    QString limitText() const;
    bool inviting() const { return m_inviting; }
    const std::optional<ContactInvite> &invite() const { return m_invite; }
    QString inviteCode() const { return m_invite ? m_invite->code : QString(); }
    QString inviteLink() const { return m_invite ? m_invite->link : QString(); }
    QString inviteExplanation() const;
    // The text handed to the system's share facility.
    QString shareText() const;

    Q_INVOKABLE void inviteContact();
    // The invitation dialog closed: the page shows the new invited entry.
    Q_INVOKABLE void inviteClosed();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void copyLink();
    // Shares the invitation; where that fails the link is copied instead.
    Q_INVOKABLE void share();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void remove(const QString &id);

    // The same, ending when the action and its reload are done; true when the service took it.
    QCoro::Task<bool> inviteAsync();
    QCoro::Task<> inviteClosedAsync();
    QCoro::Task<bool> acceptAsync();
    QCoro::Task<bool> removeAsync(QString id);

Q_SIGNALS:
    void invitingChanged();
    void inviteChanged();
    // An invitation was made: the view shows its dialog.
    void inviteReady();

protected:
    QCoro::Task<ContactsOverview> fetch() override;
    void loaded() override;

private:
    void updateRows();
    void setInviting(bool inviting);

    std::optional<ContactInvite> m_invite;
    RecordListModel *m_mine;
    RecordListModel *m_helping;
    bool m_inviting = false;
};

} // namespace norvi

#pragma once

#include "api/Models.h"
#include "helpers/PageModel.h"
#include "helpers/RecordListModel.h"

#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

// The aliases tab: the account's aliases with their labels and switches, and the actions on them
// (create with an optional label, switch on or off, copy, rename, delete). The list shown is
// always the service's: a switch shows busy while its change is on its way and moves only when
// the reloaded list says so.
class AliasesViewModel : public PageModel<AliasList>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::DataLoader::State state READ state NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contentChanged)
    // Mail sent to the aliases is forwarded already.
    Q_PROPERTY(bool forwarding READ forwarding NOTIFY contentChanged)
    Q_PROPERTY(int count READ count NOTIFY contentChanged)
    Q_PROPERTY(int max READ max NOTIFY contentChanged)
    // The account holds as many aliases as it may: the create button is off.
    Q_PROPERTY(bool atLimit READ atLimit NOTIFY contentChanged)
    // The create button's tool tip at the limit; empty below it.
    Q_PROPERTY(QString limitText READ limitText NOTIFY contentChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    // key (the alias id), address, label (may be empty), labelLine, switchedOn, busy.
    Q_PROPERTY(norvi::RecordListModel *items READ items CONSTANT)

public:
    explicit AliasesViewModel(QObject *parent = nullptr);

    // The second line of a card: the label or "No label", and " · off" when switched off.
    static QString labelLine(const Alias &alias);

    DataLoader::State state() const { return loader()->state(); }
    QString title() const;
    QString subtitle() const;
    bool forwarding() const { return data() && data()->forwarding; }
    int count() const { return data() ? int(data()->items.size()) : 0; }
    int max() const { return data() ? data()->max : 0; }
    bool atLimit() const { return data() && count() >= max(); }
    QString limitText() const;
    bool creating() const { return m_creating; }
    bool toggling(const QString &id) const { return m_toggling.contains(id); }
    RecordListModel *items() const { return m_items; }

    Q_INVOKABLE void create();
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE void copy(const QString &id);
    Q_INVOKABLE void rename(const QString &id);
    Q_INVOKABLE void remove(const QString &id);

    // The same, ending when the action and its reload are done; true when the service took it.
    QCoro::Task<bool> createAsync();
    QCoro::Task<bool> toggleAsync(QString id);
    QCoro::Task<bool> renameAsync(QString id);
    QCoro::Task<bool> removeAsync(QString id);

Q_SIGNALS:
    void creatingChanged();

protected:
    QCoro::Task<AliasList> fetch() override;
    void loaded() override;

private:
    std::optional<Alias> aliasOf(const QString &id) const;
    void updateItems();
    void setCreating(bool creating);

    RecordListModel *m_items;
    QSet<QString> m_toggling;
    bool m_creating = false;
};

} // namespace norvi

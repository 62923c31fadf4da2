/*
 * Keeps the account's alias list, turns it into display rows and runs the actions on single
 * aliases. Data comes in through load() and loaded(), and updateItems() rebuilds the rows from
 * m_list together with the set of running toggles. The plain slots start the coroutines of the
 * same name and drop their result. A coroutine waits on a prompt, the service or both, checks
 * afterwards that the model still exists, and on success reloads instead of editing m_list itself.
 */
#include "AliasesViewModel.h"

#include "AliasesLog.h"
#include "api/NorviApi.h"
#include "dialogs/Prompter.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QPointer>

namespace norvi {

AliasesViewModel::AliasesViewModel(QObject *parent)
    : PageViewModel(parent)
    , m_items(new RecordListModel({"key", "address", "label", "labelLine", "switchedOn", "busy"}, this))
{
    // The rows hold finished text from norvi::tr, so they are built again when the settings
    // change, without asking the service.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &AliasesViewModel::updateItems);
}

// A switched-off alias labelled "shops" gives "shops · off"; an enabled one without a label gives
// "No label". A missing label and an empty one read the same.
QString AliasesViewModel::labelLine(const Alias &alias)
{
    const QString label = alias.label.value_or(QString());
    QString line =
        label.isEmpty() ? norvi::tr(QStringLiteral("Без метки"), QStringLiteral("No label")) : label;
    if (!alias.enabled) {
        line += QStringLiteral(" · ") + norvi::tr(QStringLiteral("выключен"), QStringLiteral("off"));
    }
    return line;
}

QString AliasesViewModel::title() const
{
    return norvi::tr(QStringLiteral("Псевдонимы"), QStringLiteral("Aliases"));
}

QString AliasesViewModel::subtitle() const
{
    // arg() fills the lowest numbered marker first, so the count must come before the limit: 3
    // aliases with a limit of 10 start the text with "3 of 10".
    return norvi::tr(
               QStringLiteral("%1 из %2. Отдельный адрес для каждого сервиса, настоящий остаётся скрытым."),
               QStringLiteral("%1 of %2. A separate address for each service; your real one stays hidden."))
        .arg(count())
        .arg(max());
}

QString AliasesViewModel::limitText() const
{
    return atLimit() ? norvi::tr(QStringLiteral("Достигнут предел: %1"), QStringLiteral("Limit reached: %1"))
                           .arg(max())
                     : QString();
}

// The loader holds its data as a QVariant, so the list is wrapped here and loaded() must take out
// the same type, AliasList.
QCoro::Task<QVariant> AliasesViewModel::load()
{
    co_return QVariant::fromValue(co_await session()->api().aliases());
}

void AliasesViewModel::loaded()
{
    // Without data the earlier m_list is kept, and the rows are rebuilt from it.
    if (loader()->hasData()) {
        m_list = loader()->data().value<AliasList>();
    }
    updateItems();
}

// Returns a copy, so a coroutine can go on using the alias while a reload replaces m_list. An
// unknown id, or no list yet, gives nullopt, on which the actions stop.
std::optional<Alias> AliasesViewModel::aliasOf(const QString &id) const
{
    if (m_list) {
        for (const Alias &alias : m_list->items) {
            if (alias.id == id) {
                return alias;
            }
        }
    }
    return std::nullopt;
}

void AliasesViewModel::updateItems()
{
    QList<QVariantMap> rows;
    if (m_list) {
        for (const Alias &alias : m_list->items) {
            // The busy mark is read from m_toggling, so a rebuild in the middle of a toggle, such
            // as after a settings change, doesn't lose it. Before the first list there are no
            // rows.
            rows.append({{QStringLiteral("key"), alias.id},
                         {QStringLiteral("address"), alias.address},
                         {QStringLiteral("label"), alias.label.value_or(QString())},
                         {QStringLiteral("labelLine"), labelLine(alias)},
                         {QStringLiteral("switchedOn"), alias.enabled},
                         {QStringLiteral("busy"), m_toggling.contains(alias.id)}});
        }
    }
    m_items->setRows(std::move(rows));
}

void AliasesViewModel::setCreating(bool creating)
{
    if (m_creating != creating) {
        m_creating = creating;
        Q_EMIT creatingChanged();
    }
}

void AliasesViewModel::create()
{
    QCoro::connect(createAsync(), this, [](bool) {});
}

QCoro::Task<bool> AliasesViewModel::createAsync()
{
    Prompter *ask = prompter();
    // Nothing is asked while another alias is being created, before a list has arrived, at the
    // limit or without a prompter.
    if (m_creating || !m_list || atLimit() || !ask) {
        co_return false;
    }
    QPointer<AliasesViewModel> self(this);
    PromptOptions options;
    options.title = norvi::tr(QStringLiteral("Новый псевдоним"), QStringLiteral("New alias"));
    options.actionLabel = norvi::tr(QStringLiteral("Создать"), QStringLiteral("Create"));
    options.message =
        norvi::tr(QStringLiteral("Метка поможет вспомнить, где вы используете адрес. Её можно не указывать."),
                  QStringLiteral("A label helps you remember where you use the address. It is optional."));
    options.hint = norvi::tr(QStringLiteral("Например, магазины"), QStringLiteral("For example, shops"));
    options.capitalization = PromptOptions::Capitalization::sentences;
    std::optional<QString> text = co_await ask->promptText(std::move(options));
    // A cancelled prompt creates nothing; an empty text is an alias without a label.
    if (!self || !shown() || !text) {
        co_return false;
    }
    // Set only once the prompt was accepted, so a cancelled prompt never shows as creating.
    setCreating(true);
    IdSession *session = this->session();
    if (!session) {
        co_return false;
    }
    // No value stands for an alias without a label, so an empty string is never sent.
    std::optional<QString> label = text->isEmpty() ? std::nullopt : std::optional<QString>(*text);
    const bool ok = co_await attempt(ignoringResult(session->api().createAlias(label)));
    if (!self || !shown()) {
        co_return ok;
    }
    setCreating(false);
    if (ok) {
        co_await reload();
    }
    co_return ok;
}

void AliasesViewModel::toggle(const QString &id)
{
    QCoro::connect(toggleAsync(id), this, [](bool) {});
}

// The id is taken by value because the coroutine still needs it after the wait, when the caller's
// string may be gone.
QCoro::Task<bool> AliasesViewModel::toggleAsync(QString id)
{
    std::optional<Alias> alias = aliasOf(id);
    // A second toggle of the same alias is refused while the first runs; different aliases may be
    // toggled at the same time.
    if (!alias || m_toggling.contains(id) || !shown()) {
        co_return false;
    }
    QPointer<AliasesViewModel> self(this);
    m_toggling.insert(id);
    // Only the busy field of this row changes; switchedOn keeps its old value until the reload
    // brings the new one.
    m_items->setField(id, "busy", true);
    IdSession *session = this->session();
    if (!session) {
        co_return false;
    }
    AliasChange change;
    // The new state is the opposite of the one in the list when the toggle began: an enabled alias
    // sends false.
    change.enabled = !alias->enabled;
    const bool ok = co_await attempt(ignoringResult(session->api().updateAlias(id, change)));
    if (!self || !shown()) {
        co_return ok;
    }
    // The mark goes before the reload, because updateItems() reads m_toggling and would otherwise
    // build the new row as busy. It also goes after a failure, so the switch can be tried again.
    m_toggling.remove(id);
    m_items->setField(id, "busy", false);
    if (ok) {
        co_await reload();
    }
    co_return ok;
}

void AliasesViewModel::copy(const QString &id)
{
    // The address comes from the list already held, so copying needs no call to the service, and
    // an unknown id copies nothing and shows no toast.
    std::optional<Alias> alias = aliasOf(id);
    if (!alias) {
        return;
    }
    actions().copyText(alias->address);
    toast(norvi::tr(QStringLiteral("Адрес скопирован"), QStringLiteral("Address copied")));
}

void AliasesViewModel::rename(const QString &id)
{
    QCoro::connect(renameAsync(id), this, [](bool) {});
}

QCoro::Task<bool> AliasesViewModel::renameAsync(QString id)
{
    std::optional<Alias> alias = aliasOf(id);
    Prompter *ask = prompter();
    if (!alias || !ask) {
        co_return false;
    }
    QPointer<AliasesViewModel> self(this);
    PromptOptions options;
    options.title = norvi::tr(QStringLiteral("Метка псевдонима"), QStringLiteral("Alias label"));
    options.actionLabel = norvi::tr(QStringLiteral("Сохранить"), QStringLiteral("Save"));
    options.initial = alias->label.value_or(QString());
    options.hint = norvi::tr(QStringLiteral("Без метки"), QStringLiteral("No label"));
    options.capitalization = PromptOptions::Capitalization::sentences;
    std::optional<QString> text = co_await ask->promptText(std::move(options));
    // A cancelled prompt has no value and changes nothing, whereas an accepted empty text goes on
    // and clears the label.
    if (!self || !shown() || !text) {
        co_return false;
    }
    AliasChange change;
    if (text->isEmpty()) {
        // toggleAsync() sends a change with no label set, so removing a label needs its own flag
        // to be told apart from leaving it alone.
        change.clearLabel = true;
    } else {
        change.label = *text;
    }
    IdSession *session = this->session();
    if (!session) {
        co_return false;
    }
    const bool ok = co_await attempt(ignoringResult(session->api().updateAlias(id, change)));
    if (self && ok) {
        co_await reload();
    }
    co_return ok;
}

void AliasesViewModel::remove(const QString &id)
{
    QCoro::connect(removeAsync(id), this, [](bool) {});
}

// Asks for confirmation first and names the address from the copy taken at the start, so the
// question stays right even if the list is reloaded meanwhile.
QCoro::Task<bool> AliasesViewModel::removeAsync(QString id)
{
    std::optional<Alias> alias = aliasOf(id);
    Prompter *ask = prompter();
    if (!alias || !ask) {
        co_return false;
    }
    QPointer<AliasesViewModel> self(this);
    ConfirmOptions options;
    options.title = norvi::tr(QStringLiteral("Удалить псевдоним?"), QStringLiteral("Delete this alias?"));
    options.message = norvi::tr(QStringLiteral("Адрес %1 перестанет работать. Это действие нельзя отменить."),
                                QStringLiteral("The address %1 will stop working. This cannot be undone."))
                          .arg(alias->address);
    options.confirmLabel = norvi::tr(QStringLiteral("Удалить"), QStringLiteral("Delete"));
    options.danger = true;
    const bool confirmed = co_await ask->confirm(std::move(options));
    if (!self || !shown() || !confirmed) {
        co_return false;
    }
    // Read after the question was answered, since the session may have ended while it was open.
    IdSession *session = this->session();
    if (!session) {
        co_return false;
    }
    const bool ok = co_await attempt(session->api().deleteAlias(id));
    if (self && ok) {
        // The entry records the deletion without the id or the address.
        qCInfo(lcAliases) << "an alias was deleted";
        co_await reload();
    }
    co_return ok;
}

} // namespace norvi

/*
 * Lists, creates, changes and deletes the mail aliases of an account. aliasJson gives a row its
 * client form, and load fetches an alias for a given account, so it doubles as the ownership
 * check. update and remove call it before they write, since their statements match by alias id
 * alone. After a write the changing methods send security.changed for the account; create and
 * update then read the row back for the answer.
 */
#include "Aliases.h"

#include "ApiError.h"
#include "BodyReader.h"
#include "Database.h"
#include "EventHub.h"
#include "RandomSource.h"
#include "Secrets.h"
#include "ServiceContext.h"

namespace norvi::server {

namespace {
// Shared by list and load and read by name in aliasJson, so a new column has to be added here and
// there.
const QString Columns = QStringLiteral("id, address, label, enabled, created_at, forwarded");

Json aliasJson(const QSqlQuery &query)
{
    return Json{{"id", toStd(field(query, "id").toString())},
                {"address", toStd(field(query, "address").toString())},
                {"label", textOrNull(field(query, "label"))},
                {"enabled", field(query, "enabled").toInt() != 0},
                {"createdAt", toStd(isoTime(field(query, "created_at").toLongLong()))},
                {"forwarded", field(query, "forwarded").toLongLong()}};
}
} // namespace

Aliases::Aliases(ServiceContext &context)
    : m_context(context)
{}

Json Aliases::list(const QString &accountId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT %1 FROM aliases WHERE account_id = ? ORDER BY created_at, id").arg(Columns),
        {accountId});
    Json items = Json::array();
    while (query.next())
        items.push_back(aliasJson(query));
    // The switch is a column of the account, not of an alias, so it is reported even when the list
    // is empty.
    const bool forwarding =
        m_context.db.scalar(QStringLiteral("SELECT alias_forwarding FROM accounts WHERE id = ?"), {accountId})
            .toInt() != 0;
    return Json{{"items", items},
                {"domain", toStd(m_context.options.aliasDomain)},
                {"forwarding", forwarding},
                {"max", Max}};
}

// An alias of another account gives the same error as one that does not exist, so the answer does
// not reveal that the id is in use.
Json Aliases::load(const QString &accountId, const QString &aliasId)
{
    QSqlQuery query = m_context.db.exec(
        QStringLiteral("SELECT %1 FROM aliases WHERE id = ? AND account_id = ?").arg(Columns),
        {aliasId, accountId});
    if (!query.next())
        throw ApiError::notFound(QStringLiteral("no such alias"));
    return aliasJson(query);
}

Json Aliases::create(const Caller &caller, const Json &body)
{
    BodyReader reader(body);
    const auto label = reader.optionalText("label", MaxLabel);
    reader.check();
    // Disabled aliases count too. With Max - 1 aliases one more can be added; at Max the request
    // is refused.
    if (m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM aliases WHERE account_id = ?"),
                           {caller.accountId}) >= Max)
        throw ApiError::conflict(QStringLiteral("LIMIT_REACHED"),
                                 QStringLiteral("the account has the most aliases"));
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString address;
    // Draws again until no row in the table, whichever account it belongs to, has the address. Ten
    // places with 36 characters give 36^10, about 3.7 quadrillion addresses, so a repeat is rare.
    do {
        QString local;
        // The 36 below is the length of Letters without its closing zero and has to follow when
        // the set changes.
        for (int i = 0; i < 10; ++i)
            local += QLatin1Char(Letters[m_context.random.uniform(36)]);
        address = local + QLatin1Char('@') + m_context.options.aliasDomain;
    } while (m_context.db.count(QStringLiteral("SELECT COUNT(*) FROM aliases WHERE address = ?"), {address}) >
             0);
    const QString id = secrets::randomId(m_context.random, "al_");
    m_context.db.exec(
        QStringLiteral("INSERT INTO aliases(id, account_id, address, label, enabled, created_at)"
                       " VALUES(?, ?, ?, ?, 1, ?)"),
        {id, caller.accountId, address, label ? QVariant(*label) : QVariant(), m_context.now()});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
    return load(caller.accountId, id);
}

Json Aliases::update(const Caller &caller, const QString &aliasId, const Json &body)
{
    BodyReader reader(body);
    const auto labelPresence = reader.presence("label");
    // null and an empty text both remove the label.
    bool clearLabel = labelPresence == BodyReader::Presence::Null;
    // Stays empty when the body does not mention the label, which then keeps its value.
    std::optional<QString> label;
    if (labelPresence == BodyReader::Presence::Value) {
        const Json &value = body.at("label");
        // A label of blanks, such as "  ", is caught before the reader takes it and is handled
        // like null.
        if (value.is_string() && fromStd(value.get<std::string>()).trimmed().isEmpty())
            clearLabel = true;
        else
            label = reader.optionalText("label", MaxLabel);
    }
    const auto enabled = reader.optionalBool("enabled");
    reader.check();
    load(caller.accountId, aliasId);
    if (clearLabel) {
        m_context.db.exec(QStringLiteral("UPDATE aliases SET label = NULL WHERE id = ?"), {aliasId});
    } else if (label) {
        m_context.db.exec(QStringLiteral("UPDATE aliases SET label = ? WHERE id = ?"), {*label, aliasId});
    }
    // Optional like the label, so a body with neither field changes nothing but still sends the
    // event and returns the alias.
    if (enabled)
        m_context.db.exec(QStringLiteral("UPDATE aliases SET enabled = ? WHERE id = ?"),
                          {*enabled ? 1 : 0, aliasId});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
    return load(caller.accountId, aliasId);
}

void Aliases::remove(const Caller &caller, const QString &aliasId)
{
    // A second delete of the same alias therefore ends in the not-found error and sends no event.
    load(caller.accountId, aliasId);
    m_context.db.exec(QStringLiteral("DELETE FROM aliases WHERE id = ?"), {aliasId});
    m_context.events.sendToAccount(caller.accountId, QStringLiteral("security.changed"), caller.deviceId);
}

} // namespace norvi::server

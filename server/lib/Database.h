#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

namespace norvi::server {

// The service's state in SQLite through Qt SQL: a file when a path is given, memory otherwise.
// Every statement takes its values as bound parameters. A failing statement throws; its text
// names the statement's table work, never the bound values.
class Database
{
public:
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    qint64 count(const QString &sql, const QVariantList &binds = {});
    // Runs work inside one transaction; rolls back when it throws.
    void transaction(const std::function<void()> &work);

    QString metaValue(const QString &key);
    void setMetaValue(const QString &key, const QString &value);

private:
    void createSchema();

    QString m_connection;
    int m_transactionDepth = 0;
};

// A column of the query's current row by the name the statement selected it under. A name the
// statement did not select throws, so a misspelt column fails loudly instead of reading as NULL.
QVariant field(const QSqlQuery &query, const char *name);

} // namespace norvi::server

/*
 * Keeps a list of QVariantMap rows and serves their fields to views by role. A role's id is its
 * position in m_roles plus Qt::UserRole + 1, and roleNames(), data() and setField() must keep to
 * that same arithmetic. Rows are found by their "key" field with a linear scan, so of two rows
 * with one key the first is used.
 */
#include "RecordListModel.h"

namespace norvi {

namespace {
const QString kKey = QStringLiteral("key");
} // namespace

RecordListModel::RecordListModel(QByteArrayList roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
{
    // Delegates can read only the listed roles, so the key is added when the caller left it out.
    if (!m_roles.contains("key")) {
        m_roles.prepend("key");
    }
}

QVariantMap RecordListModel::row(const QString &id) const
{
    const int at = indexOf(id);
    return at < 0 ? QVariantMap() : m_rows.at(at);
}

int RecordListModel::indexOf(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).value(kKey).toString() == id) {
            return i;
        }
    }
    return -1;
}

void RecordListModel::setRows(QList<QVariantMap> rows)
{
    // Keys are compared position by position, so a mere reordering (a, b to b, a) also resets the
    // model.
    bool sameIds = rows.size() == m_rows.size();
    for (int i = 0; sameIds && i < rows.size(); ++i) {
        sameIds = rows.at(i).value(kKey) == m_rows.at(i).value(kKey);
    }
    if (!sameIds) {
        // Taken before the move, since count() reads m_rows.
        const int before = count();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (before != count()) {
            Q_EMIT countChanged();
        }
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i) != m_rows.at(i)) {
            m_rows[i] = rows.at(i);
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

void RecordListModel::setField(const QString &id, const QByteArray &role, const QVariant &value)
{
    const int at = indexOf(id);
    if (at < 0) {
        return;
    }
    const QString key = QString::fromLatin1(role);
    if (m_rows.at(at).value(key) == value) {
        return;
    }
    m_rows[at].insert(key, value);
    // The role at position 2 gets Qt::UserRole + 3, as in roleNames().
    const int roleId = Qt::UserRole + 1 + int(m_roles.indexOf(role));
    Q_EMIT dataChanged(index(at), index(at), {roleId});
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    // Built-in roles such as Qt::DisplayRole give a negative column and so an empty QVariant.
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= count() || column < 0 || column >= m_roles.size()) {
        return QVariant();
    }
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(column)));
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i) {
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i));
    }
    return names;
}

QVariantMap RecordListModel::get(int index) const
{
    return index >= 0 && index < count() ? m_rows.at(index) : QVariantMap();
}

} // namespace norvi

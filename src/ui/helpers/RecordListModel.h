#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The one form in which a page's records reach QML: a list model whose rows are maps with a
// fixed set of roles (every row carries its record's id as "key"). A page's view model turns each record into
// a row and sets the whole list; when the ids stay the same in the same order only the rows that differ are
// updated, so delegates (and the keyboard focus inside them) survive a reload.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RecordListModel(QByteArrayList roles, QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    // The row of that key; an empty map when there is none.
    QVariantMap row(const QString &id) const;
    int indexOf(const QString &id) const;

    void setRows(QList<QVariantMap> rows);
    // Changes one field of one row; nothing when the id is not listed.
    void setField(const QString &id, const QByteArray &role, const QVariant &value);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The row as a map, for a delegate's action that hands the record back.
    Q_INVOKABLE QVariantMap get(int index) const;

Q_SIGNALS:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};

} // namespace norvi

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The input formatter of recovery key fields: after every edit of the target (a TextInput or a
// TextField) the text becomes its normalised key in groups of four and the caret goes to the
// end, so typing or pasting anything shows at most 24 key characters.
//     KeyFormatter { target: keyField }
class KeyFormatter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    using QObject::QObject;

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);

    Q_INVOKABLE static QString format(const QString &text);

Q_SIGNALS:
    void targetChanged();

private Q_SLOTS:
    void reformat();

private:
    QPointer<QObject> m_target;
    QMetaObject::Connection m_connection;
};

} // namespace norvi

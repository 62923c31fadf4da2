#pragma once

#include "InputFormatters.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// Applies input formatters to a text input (a TextInput or TextField) after every edit by the
// user, in this order: the allowed characters, the length limit, lower case. The handle inputs:
//     OnbFormatter { target: field.input; allowed: "[A-Za-z0-9._-]"; maxLength: 32; lowercase: true }
// The input's own maximumLength should stay unset: it would cut a paste before the filter runs.
class OnbFormatter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)
    // A pattern matching one allowed character; empty allows everything.
    Q_PROPERTY(QString allowed READ allowed WRITE setAllowed NOTIFY formatChanged)
    // -1: no limit.
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY formatChanged)
    Q_PROPERTY(bool lowercase READ lowercase WRITE setLowercase NOTIFY formatChanged)

public:
    using QObject::QObject;

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);
    QString allowed() const { return m_allowed; }
    void setAllowed(const QString &allowed);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int maxLength);
    bool lowercase() const { return m_lowercase; }
    void setLowercase(bool lowercase);

    // The formatters as configured, in the order they run. A field with a format of its own (the
    // pairing code) overrides this.
    virtual std::vector<InputFormatter> formatters() const;

Q_SIGNALS:
    void targetChanged();
    void formatChanged();

private Q_SLOTS:
    void reformat();

private:
    EditingValue current() const;

    QPointer<QObject> m_target;
    QMetaObject::Connection m_connection;
    QString m_allowed;
    int m_maxLength = -1;
    bool m_lowercase = false;
    // What the input held after the last pass, the "before" of the next edit.
    EditingValue m_last;
};

} // namespace norvi

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The onboarding kit's handle rules for QML, as the singleton Onb. The failure sentences and the
// countdown text every feature shows are the foundation's (Ui.apiErrorText, Ui.leftText).
class OnbFunctions : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Onb)
    QML_SINGLETON
    Q_PROPERTY(QString handleRe READ handleRe CONSTANT)
    Q_PROPERTY(QString handleInputChars READ handleInputChars CONSTANT)
    Q_PROPERTY(int handleMaxLength READ handleMaxLength CONSTANT)

public:
    using QObject::QObject;
    static OnbFunctions *create(QQmlEngine *, QJSEngine *) { return new OnbFunctions; }

    QString handleRe() const;
    QString handleInputChars() const;
    int handleMaxLength() const;

    // The input text trimmed and lower-cased.
    Q_INVOKABLE QString handleFromInput(const QString &text) const;
    // Whether the input text, read as a handle, is valid.
    Q_INVOKABLE bool isHandle(const QString &text) const;
};

} // namespace norvi

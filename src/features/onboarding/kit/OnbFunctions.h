#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The onboarding kit's helpers for QML, as the singleton Onb. Texts come in the current language;
// a binding that shows one should also read L10n.isEn so that it follows a change of language:
//     text: L10n.isEn, Onb.apiErrorText(code)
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

    Q_INVOKABLE QString apiErrorText(const QString &code) const;
    // The time left in milliseconds (a difference of two dates in QML).
    Q_INVOKABLE QString leftText(double milliseconds) const;
    // The input text trimmed and lower-cased.
    Q_INVOKABLE QString handleFromInput(const QString &text) const;
    // Whether the input text, read as a handle, is valid.
    Q_INVOKABLE bool isHandle(const QString &text) const;
};

} // namespace norvi

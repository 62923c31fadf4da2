#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The shared formats for QML, as the singleton NFormat: relative times, dates, clock times,
// countdowns and counted words, in the current language. A C++ method is not a dependency of the
// binding that calls it, so a binding that must follow the language reads L10n.locale too
// (`text: L10n.locale, NFormat.ago(at)`); view models re-emit their texts instead.
class FormatFunctions : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NFormat)
    QML_SINGLETON

public:
    using QObject::QObject;
    static FormatFunctions *create(QQmlEngine *, QJSEngine *) { return new FormatFunctions; }

    // "now", "5 min ago", a clock time today, "yesterday", "3 days ago", then a short date.
    Q_INVOKABLE QString ago(const QDateTime &t) const;
    // "Today, 09:41", "Yesterday, 09:41" or "Mar 5, 14:05".
    Q_INVOKABLE QString fullDate(const QDateTime &t) const;
    Q_INVOKABLE QString time(const QDateTime &t) const;
    Q_INVOKABLE QString date(const QDateTime &t) const;
    // Minutes and seconds for a time left in milliseconds.
    Q_INVOKABLE QString countdown(double milliseconds) const;
    // 0, 1 or 2: which of the three Russian forms goes with n.
    Q_INVOKABLE int russianPluralForm(double n) const;
    // The number and the word in the current language: counted(5, "устройство", "устройства",
    // "устройств", "device", "devices").
    Q_INVOKABLE QString counted(double n, const QString &ruOne, const QString &ruFew, const QString &ruMany,
                                const QString &enOne, const QString &enMany) const;
};

} // namespace norvi

#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The interface language for QML, following AppSettings, as the singleton L10n. Texts are written
// where they are used, as a pair: L10n.tr("Назад", "Back"). tr is a script function that reads
// `isEn`, so every binding that calls it is re-evaluated when the language changes (a C++ method
// would not be seen as a dependency of the binding).
class LocaleSource : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
    Q_PROPERTY(bool isEn READ isEn NOTIFY localeChanged)
    Q_PROPERTY(QJSValue tr READ trFunction CONSTANT)

public:
    // Not default-constructible, so QML makes it through create(), which sets up tr.
    explicit LocaleSource(QJSEngine *engine, QObject *parent = nullptr);
    static LocaleSource *create(QQmlEngine *, QJSEngine *engine);

    QString locale() const { return m_locale; }
    bool isEn() const { return m_locale == QLatin1String("en"); }
    // Writes through to the settings, which notify everything else.
    void setLocale(const QString &locale);
    QJSValue trFunction() const { return m_tr; }

Q_SIGNALS:
    void localeChanged();

private:
    void follow();

    QString m_locale;
    QJSValue m_tr;
};

} // namespace norvi

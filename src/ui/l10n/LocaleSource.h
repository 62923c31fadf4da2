#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The interface language for QML, following AppSettings. QML texts go through the L10n
// singleton, whose tr() reads `locale` and so re-evaluates every binding when it changes.
class LocaleSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
    Q_PROPERTY(bool isEn READ isEn NOTIFY localeChanged)

public:
    explicit LocaleSource(QObject *parent = nullptr);
    static LocaleSource *create(QQmlEngine *, QJSEngine *);

    QString locale() const { return m_locale; }
    bool isEn() const { return m_locale == QLatin1String("en"); }
    // Writes through to the settings, which notify everything else.
    void setLocale(const QString &locale);

Q_SIGNALS:
    void localeChanged();

private:
    void follow();

    QString m_locale;
};

} // namespace norvi

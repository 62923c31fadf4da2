#pragma once

#include "system/AppSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The welcome screen's language switch, for a computer that belongs to no account yet: it sets
// the program's language at once (the same setting as App settings on the account tab).
class WelcomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::AppSettings *settings READ settings WRITE setSettings NOTIFY settingsChanged REQUIRED)
    // "ru" or "en"; empty without settings.
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)

public:
    explicit WelcomeViewModel(QObject *parent = nullptr);

    AppSettings *settings() const { return m_settings; }
    void setSettings(AppSettings *settings);
    QString locale() const;

    // Anything but "ru" or "en" changes nothing.
    Q_INVOKABLE void setLocale(const QString &locale);

Q_SIGNALS:
    void settingsChanged();
    void localeChanged();

private:
    QPointer<AppSettings> m_settings;
    QString m_shown;
    QMetaObject::Connection m_link;
};

} // namespace norvi

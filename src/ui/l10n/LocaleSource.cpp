#include "LocaleSource.h"

#include "system/AppSettings.h"

namespace norvi {

LocaleSource::LocaleSource(QObject *parent)
    : QObject(parent)
    , m_locale(AppSettings::instance().locale())
{
    connect(&AppSettings::instance(), &AppSettings::changed, this, &LocaleSource::follow);
}

LocaleSource *LocaleSource::create(QQmlEngine *, QJSEngine *)
{
    return new LocaleSource;
}

void LocaleSource::setLocale(const QString &locale)
{
    AppSettings::instance().setLocale(locale);
}

void LocaleSource::follow()
{
    // Only a change of language re-evaluates the texts, not every settings change.
    const QString locale = AppSettings::instance().locale();
    if (locale == m_locale) {
        return;
    }
    m_locale = locale;
    Q_EMIT localeChanged();
}

} // namespace norvi

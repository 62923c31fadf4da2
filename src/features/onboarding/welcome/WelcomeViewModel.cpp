/*
 * Mirrors the language held by AppSettings: setLocale() only writes to the settings, and the
 * screen hears of it when their changed signal comes back.
 */
#include "WelcomeViewModel.h"

namespace norvi {

WelcomeViewModel::WelcomeViewModel(QObject *parent)
    : QObject(parent)
{}

void WelcomeViewModel::setSettings(AppSettings *settings)
{
    if (m_settings == settings) {
        return;
    }
    disconnect(m_link);
    m_settings = settings;
    if (settings) {
        // Only a change of language is news here, not every save of the file.
        m_link = connect(settings, &AppSettings::changed, this, [this] {
            if (locale() != m_shown) {
                m_shown = locale();
                Q_EMIT localeChanged();
            }
        });
    }
    // Brought up to date here, or the first unrelated save of the new settings would be announced
    // as a change of language.
    m_shown = locale();
    Q_EMIT settingsChanged();
    Q_EMIT localeChanged();
}

QString WelcomeViewModel::locale() const
{
    return m_settings ? m_settings->locale() : QString();
}

void WelcomeViewModel::setLocale(const QString &locale)
{
    if (m_settings && (locale == QLatin1String("ru") || locale == QLatin1String("en"))) {
        m_settings->setLocale(locale);
    }
}

} // namespace norvi

/*
 * Mirrors the settings' language for QML: setLocale() writes to the settings, and the new value
 * comes back through their changed signal and follow().
 */
#include "LocaleSource.h"

#include "system/AppSettings.h"

#include <QJSEngine>

namespace norvi {

LocaleSource::LocaleSource(QJSEngine *, QObject *parent)
    : QObject(parent)
    , m_locale(AppSettings::instance().locale())
{
    connect(&AppSettings::instance(), &AppSettings::changed, this, &LocaleSource::follow);
}

LocaleSource *LocaleSource::create(QQmlEngine *, QJSEngine *engine)
{
    auto *source = new LocaleSource(engine);
    const QJSValue make = engine->evaluate(
        QStringLiteral("(function (l10n) { return function (ru, en) { return l10n.isEn ? en : ru } })"));
    // Calling the outer function once binds this object as l10n and leaves the inner (ru, en)
    // function in m_tr.
    source->m_tr = QJSValue(make).call({engine->newQObject(source)});
    return source;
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
    // Stored before the signal, because bindings re-read m_locale when it arrives.
    m_locale = locale;
    Q_EMIT localeChanged();
}

} // namespace norvi

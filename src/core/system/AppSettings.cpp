#include "AppSettings.h"

#include "AppPaths.h"

#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace norvi {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "norvi.system.settings")

using Json = nlohmann::ordered_json;

// Thrown inside load() to stop reading at the first member of the wrong type.
struct StopLoading
{};

// Absent or null: none. A value of another type stops the load.
std::optional<QString> readString(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw StopLoading{};
    return QString::fromStdString(it->get<std::string>());
}

void readBool(const Json &object, const char *key, bool &field)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return;
    if (!it->is_boolean())
        throw StopLoading{};
    field = it->get<bool>();
}

} // namespace

AppSettings::AppSettings(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{}

AppSettings &AppSettings::instance()
{
    static AppSettings settings{QString()};
    // Something may ask for the settings before the data directory is known; the file is
    // attached as soon as it is.
    if (settings.m_filePath.isEmpty() && AppPaths::isInitialized())
        settings.m_filePath = AppPaths::settingsFile();
    return settings;
}

void AppSettings::load()
{
    load(QLocale::system().name());
}

void AppSettings::load(const QString &systemLocaleName)
{
    if (m_filePath.isEmpty() || !QFile::exists(m_filePath)) {
        m_locale = systemLocaleName.toLower().startsWith(QLatin1String("ru")) ? QStringLiteral("ru")
                                                                              : QStringLiteral("en");
        return;
    }
    try {
        QFile file(m_filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw StopLoading{};
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw StopLoading{};
        const Json root = Json::parse(text.constBegin(), text.constEnd());
        if (!root.is_object())
            throw StopLoading{};
        if (auto locale = readString(root, "locale"))
            m_locale = *locale;
        readBool(root, "instantRequests", m_instantRequests);
        readBool(root, "startWithWindows", m_startWithWindows);
        readBool(root, "requireUnlock", m_requireUnlock);
        m_server = readString(root, "server");
        m_proxy = readString(root, "proxy");
    } catch (const StopLoading &) {
        qCInfo(lcSettings) << "settings file damaged; the rest stays at defaults";
    } catch (const Json::exception &) {
        qCInfo(lcSettings) << "settings file is not JSON; defaults kept";
    }
}

void AppSettings::setLocale(const QString &locale)
{
    if (locale == m_locale)
        return;
    m_locale = locale;
    save();
}

void AppSettings::setStartWithWindows(bool on)
{
    m_startWithWindows = on;
    save();
}

void AppSettings::setRequireUnlock(bool on)
{
    m_requireUnlock = on;
    save();
}

QByteArray AppSettings::serialize() const
{
    Json root = Json::object();
    root["locale"] = m_locale.toStdString();
    root["instantRequests"] = m_instantRequests;
    root["startWithWindows"] = m_startWithWindows;
    root["requireUnlock"] = m_requireUnlock;
    if (m_server)
        root["server"] = m_server->toStdString();
    if (m_proxy)
        root["proxy"] = m_proxy->toStdString();
    return QByteArray::fromStdString(root.dump(2));
}

void AppSettings::save()
{
    if (m_filePath.isEmpty()) {
        qCWarning(lcSettings) << "settings changed before the data directory was set; not written";
    } else {
        try {
            // Written through a temporary file and a rename, so a failed write leaves the old file
            // whole instead of truncated.
            QSaveFile file(m_filePath);
            const QByteArray text = serialize();
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
                qCWarning(lcSettings) << "cannot write the settings file:" << file.errorString();
        } catch (const std::exception &) {
            qCWarning(lcSettings) << "cannot encode the settings";
        }
    }
    Q_EMIT changed();
}

} // namespace norvi

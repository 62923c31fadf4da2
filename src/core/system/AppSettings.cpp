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

// Like the protected files: a settings file is a few hundred bytes, so anything past this is
// damage (or a file put there to stall the start) and is not parsed at all.
constexpr qint64 MaxFileSize = 1 << 20;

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
#ifndef Q_OS_WIN
    // Written by an earlier version, or by hand, with the umask's mode: only its user may read
    // which service this computer trusts.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((QFile::permissions(m_filePath) & others) &&
        !QFile::setPermissions(m_filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCInfo(lcSettings) << "cannot make the settings file private";
#endif
    try {
        QFile file(m_filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw StopLoading{};
        // Read up to one byte past the cap, so neither a huge file nor an endless one (a device or
        // a pipe under that name) is taken in whole.
        const QByteArray text = file.read(MaxFileSize + 1);
        if (file.error() != QFileDevice::NoError)
            throw StopLoading{};
        if (text.size() > MaxFileSize) {
            qCInfo(lcSettings) << "settings file larger than" << MaxFileSize << "bytes; defaults kept";
            return;
        }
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

void AppSettings::setServer(const QString &server)
{
    if (m_server == server)
        return;
    m_server = server;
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
            // The file names the service this computer trusts: only its user may read or change
            // it. The mode is set on the temporary file, so the renamed file is never wider.
            const bool written = file.open(QIODevice::WriteOnly) &&
                                 file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                                 file.write(text) == text.size() && file.commit();
            if (!written)
                qCWarning(lcSettings) << "cannot write the settings file:" << file.errorString();
        } catch (const std::exception &) {
            qCWarning(lcSettings) << "cannot encode the settings";
        }
    }
    Q_EMIT changed();
}

} // namespace norvi

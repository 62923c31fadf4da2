#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace norvi {

// The user's settings, kept in settings.json in the data directory. load() reads the file once at
// start-up; every setter that changes something writes the whole file and then emits changed(),
// which is how the interface and the background service follow a change at once.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY changed)
    Q_PROPERTY(bool isEn READ isEn NOTIFY changed)
    Q_PROPERTY(bool instantRequests READ instantRequests NOTIFY changed)
    Q_PROPERTY(bool startWithWindows READ startWithWindows WRITE setStartWithWindows NOTIFY changed)
    Q_PROPERTY(bool requireUnlock READ requireUnlock WRITE setRequireUnlock NOTIFY changed)

public:
    // filePath empty: nothing is read or written (used before the data directory is known).
    explicit AppSettings(QString filePath, QObject *parent = nullptr);

    // The process-wide settings over AppPaths::settingsFile(), created on first use.
    static AppSettings &instance();

    // Reads the file; never throws. A missing file takes the language from the system locale; a
    // damaged one stops reading at the first bad member and keeps what was read before it.
    void load();
    void load(const QString &systemLocaleName);

    QString filePath() const { return m_filePath; }

    QString locale() const { return m_locale; }
    bool isEn() const { return m_locale == QLatin1String("en"); }
    bool instantRequests() const { return m_instantRequests; }
    bool startWithWindows() const { return m_startWithWindows; }
    bool requireUnlock() const { return m_requireUnlock; }
    // The service's base URL from the file; none means the built-in default.
    std::optional<QString> server() const { return m_server; }
    // How the service is reached: "system", "none" or a proxy's address, as written in the file
    // (ProxySetting reads it); none means the system's configuration.
    std::optional<QString> proxy() const { return m_proxy; }

    // Saves only when the value differs.
    void setLocale(const QString &locale);
    // These two save on every call, even with the current value.
    void setStartWithWindows(bool on);
    void setRequireUnlock(bool on);
    // Only for going back to the service this computer is enrolled with; saves when it differs.
    void setServer(const QString &server);

Q_SIGNALS:
    // After every save, whether or not the file could be written.
    void changed();

private:
    void save();
    QByteArray serialize() const;

    QString m_filePath;
    QString m_locale = QStringLiteral("ru");
    bool m_instantRequests = true;
    bool m_startWithWindows = true;
    bool m_requireUnlock = true;
    std::optional<QString> m_server;
    std::optional<QString> m_proxy;
};

} // namespace norvi

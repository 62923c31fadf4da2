#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>

#include <optional>

namespace norvi {

// The log a user can send to support: one file in a folder of its own, "norvi-id.log", moved to
// "norvi-id.1.log" (and that to ".2") once it reaches the cap, so the folder never holds more than
// (keep + 1) caps. Only the owner can read it. Lines are written as they are given, with every
// control character escaped so one message is one line; what goes in must never hold a secret.
class LogFile
{
public:
    static constexpr qint64 defaultMaxBytes = 1024 * 1024;
    static constexpr int defaultKeep = 2;

    LogFile(QString folder, qint64 maxBytes = defaultMaxBytes, int keep = defaultKeep);

    QString filePath() const;
    // False when the folder or the file cannot be made; write() then does nothing.
    bool open();
    void write(const QString &line);

    static QString escapeLine(const QString &line);
    // One line of the log for a message: UTC time, level, category and text. Debug messages are
    // left to the terminal: only info and above are kept.
    static std::optional<QString> format(QtMsgType type, const char *category, const QString &message,
                                         const QDateTime &utc);

    // Sends every message of the process to this file as well as wherever it went before. The
    // file must outlive the handler; uninstall() before it goes.
    static void install(LogFile *file);
    static void uninstall();

private:
    QString pathOf(int generation) const;
    void rotate();

    QString m_folder;
    qint64 m_maxBytes;
    int m_keep;
    QFile m_file;
    QMutex m_mutex;
};

} // namespace norvi

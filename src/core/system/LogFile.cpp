#include "LogFile.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace norvi {

namespace {
const QString baseName = QStringLiteral("norvi-id");
std::atomic<LogFile *> s_installed = nullptr;
QtMessageHandler s_previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogFile *file = s_installed.load()) {
        if (const std::optional<QString> line =
                LogFile::format(type, context.category, message, QDateTime::currentDateTimeUtc()))
            file->write(*line);
    }
    if (s_previous)
        s_previous(type, context, message);
}
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

LogFile::LogFile(QString folder, qint64 maxBytes, int keep)
    : m_folder(std::move(folder))
    , m_maxBytes(std::max<qint64>(maxBytes, 1024))
    , m_keep(std::max(keep, 0))
{}

QString LogFile::filePath() const
{
    return pathOf(0);
}

QString LogFile::pathOf(int generation) const
{
    const QString name = generation == 0 ? baseName + QLatin1String(".log")
                                         : QStringLiteral("%1.%2.log").arg(baseName).arg(generation);
    return QDir(m_folder).filePath(name);
}

bool LogFile::open()
{
    QMutexLocker lock(&m_mutex);
    if (!QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, ownerOnly | QFileDevice::ExeOwner);
    m_file.setFileName(filePath());
    // A file left over from a run that ended at the cap starts the new run in a fresh file.
    if (QFileInfo(m_file).size() >= m_maxBytes)
        rotate();
    if (!m_file.isOpen() && !m_file.open(QIODevice::Append | QIODevice::Text))
        return false;
    m_file.setPermissions(ownerOnly);
    return true;
}

void LogFile::rotate()
{
    m_file.close();
    QFile::remove(pathOf(m_keep));
    for (int generation = m_keep - 1; generation >= 0; --generation) {
        if (QFileInfo::exists(pathOf(generation)))
            QFile::rename(pathOf(generation), pathOf(generation + 1));
    }
    // With nothing to keep the old file went above; a new one starts either way.
    if (m_keep == 0)
        QFile::remove(filePath());
    if (m_file.open(QIODevice::Append | QIODevice::Text))
        m_file.setPermissions(ownerOnly);
}

QString LogFile::escapeLine(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (const QChar c : line) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1Char(' ');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void LogFile::write(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    const QByteArray bytes = (escapeLine(line) + QLatin1Char('\n')).toUtf8();
    if (m_file.size() + bytes.size() > m_maxBytes && m_file.size() > 0) {
        rotate();
        if (!m_file.isOpen())
            return;
    }
    m_file.write(bytes);
    m_file.flush();
}

} // namespace norvi

namespace norvi {

std::optional<QString> LogFile::format(QtMsgType type, const char *category, const QString &message,
                                       const QDateTime &utc)
{
    const char *level = nullptr;
    switch (type) {
    case QtDebugMsg:
        return std::nullopt;
    case QtInfoMsg:
        level = "I";
        break;
    case QtWarningMsg:
        level = "W";
        break;
    case QtCriticalMsg:
        level = "E";
        break;
    case QtFatalMsg:
        level = "F";
        break;
    }
    return QStringLiteral("%1 %2 %3: %4")
        .arg(utc.toString(Qt::ISODateWithMs), QLatin1String(level),
             QLatin1String(category ? category : "default"), message);
}

void LogFile::install(LogFile *file)
{
    s_installed.store(file);
    const QtMessageHandler previous = qInstallMessageHandler(handle);
    if (previous != handle)
        s_previous = previous;
}

void LogFile::uninstall()
{
    s_installed.store(nullptr);
}

} // namespace norvi

/*
 * Writes, checks and removes the desktop entry that starts the program with the session. content()
 * builds the whole file, or nothing when a part cannot be expressed; isEnabled() and enable() stop
 * on that before touching the disk. Exec text passes two levels, quoteArgument() and then
 * escapeValue(), and isEnabled() compares against the same execValue() that enable() writes.
 */
#include "XdgAutostart.h"

#include "DesktopLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace norvi {

namespace {

const QString desktopGroup = QStringLiteral("[Desktop Entry]");

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// Quoting level of the Exec key: an argument with a reserved character goes in double quotes,
// where ", `, $ and \ take a backslash. A literal % is written %% so it is no field code.
QString quoteArgument(const QString &arg, bool alwaysQuote)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, or it would vanish between the joining spaces.
    bool needsQuotes = alwaysQuote || arg.isEmpty();
    for (QChar c : arg)
        needsQuotes = needsQuotes || reserved.contains(c) || isControl(c);
    QString out;
    if (needsQuotes)
        out += QLatin1Char('"');
    // For example, a$b 5% becomes "a\$b 5%%" here, and escapeValue() then doubles the backslash,
    // giving "a\\$b 5%%" in the file.
    for (QChar c : arg) {
        if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                            c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
        if (c == QLatin1Char('%'))
            out += c;
    }
    if (needsQuotes)
        out += QLatin1Char('"');
    return out;
}

// String level of a desktop entry value, applied after the quoting above.
std::optional<QString> escapeValue(const QString &value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            // The remaining control characters have no escape here, so the whole value is refused
            // rather than altered.
            if (isControl(c))
                return std::nullopt;
            out += c;
        }
    }
    return out;
}

QString defaultConfigHome()
{
    // XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QLatin1String("/.config");
}

// The name becomes part of a file name, so it may not be empty or hold a slash, which would lead
// to another directory.
bool isValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && std::none_of(name.begin(), name.end(), isControl);
}

} // namespace

XdgAutostart::XdgAutostart(AutostartEntry entry, QString configHome)
    : m_entry(std::move(entry))
    , m_configHome(configHome.isEmpty() ? defaultConfigHome() : std::move(configHome))
{}

QString XdgAutostart::filePath() const
{
    return m_configHome + QLatin1String("/autostart/") + m_entry.name + QLatin1String(".desktop");
}

void XdgAutostart::removeFormerEntries()
{
    for (const QString &former : std::as_const(m_entry.formerNames)) {
        // Skipping the current name matters: enable() calls this after writing and would otherwise
        // delete the entry it just wrote.
        if (!isValidName(former) || former == m_entry.name)
            continue;
        QFile file(m_configHome + QLatin1String("/autostart/") + former + QLatin1String(".desktop"));
        // exists() follows links, so a dangling symlink is found only by isSymLink(). A failed
        // removal is logged and does not change the caller's result.
        if ((file.exists() || QFileInfo(file).isSymLink()) && !file.remove())
            qCWarning(lcDesktop) << "former autostart entry not removed:" << file.errorString();
    }
}

QString XdgAutostart::execValue(const QString &executable, const QStringList &arguments)
{
    // The program is always quoted, so a successful result is never empty and an empty string can
    // only mean failure.
    QStringList parts{quoteArgument(executable, true)};
    for (const QString &arg : arguments)
        parts << quoteArgument(arg, false);
    return escapeValue(parts.join(QLatin1Char(' '))).value_or(QString());
}

QByteArray XdgAutostart::content() const
{
    if (!isValidName(m_entry.name) || !QDir::isAbsolutePath(m_entry.executable))
        return {};
    const QString exec = execValue(m_entry.executable, m_entry.arguments);
    const std::optional<QString> name =
        escapeValue(m_entry.displayName.isEmpty() ? m_entry.name : m_entry.displayName);
    if (exec.isEmpty() || !name)
        return {};
    // An empty icon is fine and drops the key; only one that cannot be escaped rejects the entry.
    const std::optional<QString> icon = escapeValue(m_entry.icon);
    if (!icon)
        return {};
    QString text = desktopGroup + QLatin1String("\nType=Application\nVersion=1.0\nName=") + *name +
                   QLatin1String("\nExec=") + exec;
    if (!icon->isEmpty())
        text += QLatin1String("\nIcon=") + *icon;
    text += QLatin1String("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

std::optional<bool> XdgAutostart::isEnabled()
{
    const QByteArray wanted = content();
    if (wanted.isEmpty())
        return std::nullopt;
    QFile file(filePath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDesktop) << "autostart entry unreadable:" << file.errorString();
        return std::nullopt;
    }
    // Only the keys that decide whether and what the session starts are compared, so an entry the
    // user touched up (a comment, a translation) still counts as ours.
    const QString expectedExec = execValue(m_entry.executable, m_entry.arguments);
    bool inGroup = false;
    bool execMatches = false;
    bool active = true;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        // Keys count only inside the main group; an Exec line under an action group, for instance,
        // is ignored.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == desktopGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the first equals sign splits, so an Exec value may contain more. The value stays
        // escaped, as expectedExec is. With repeated Exec lines the last one decides, while a
        // single disabling key is final.
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            execMatches = value == expectedExec;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            active = false;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            active = false;
    }
    return execMatches && active;
}

bool XdgAutostart::enable()
{
    const QByteArray wanted = content();
    if (wanted.isEmpty()) {
        qCWarning(lcDesktop) << "autostart entry cannot be written for this program";
        return false;
    }
    const QString path = filePath();
    {
        // An identical file is left alone. This compares every byte, so enable() rewrites an entry
        // the user touched up even where isEnabled() accepts it. The scope closes the file before
        // it is replaced.
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == wanted) {
            removeFormerEntries();
            return true;
        }
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcDesktop) << "autostart directory cannot be created";
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry on commit(), so a failed write
    // leaves the earlier entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size() || !file.commit()) {
        qCWarning(lcDesktop) << "autostart entry not written:" << file.errorString();
        return false;
    }
    // Last, so that a failure above leaves a former entry still starting the program.
    removeFormerEntries();
    return true;
}

bool XdgAutostart::disable()
{
    removeFormerEntries();
    QFile file(filePath());
    // A dangling link counts as present, and having nothing to remove is success.
    if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink())
        return true;
    if (!file.remove()) {
        qCWarning(lcDesktop) << "autostart entry not removed:" << file.errorString();
        return false;
    }
    return true;
}

} // namespace norvi

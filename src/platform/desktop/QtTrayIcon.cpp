/*
 * Shows a tray icon as soon as the desktop has a place for it. The setters store what they are
 * given and also pass it to a live icon, so they work before or after show(). show() notes the
 * wish and lookForHost() either builds the icon through createOnHost() or tries again on a timer.
 * remove() withdraws the wish, stops the timer and drops the icon, but the stored image, text and
 * menu stay for the next show().
 */
#include "QtTrayIcon.h"

#include "DesktopLog.h"
#include "time/Clock.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

namespace norvi {

QtTrayIcon::QtTrayIcon(Clock &clock, QObject *parent, HostProbe probe)
    : TrayIcon(parent)
    , m_clock(clock)
    , m_probe(probe ? std::move(probe) : HostProbe([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
{}

QtTrayIcon::~QtTrayIcon()
{
    // The icon goes before its menu.
    m_tray.reset();
    m_menu.reset();
}

bool QtTrayIcon::canUseWidgets() const
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

bool QtTrayIcon::setIcon(const QString &path)
{
    QIcon icon(path);
    // A QIcon made from a missing or unreadable file need not be null, so the file and its decoded
    // sizes are checked. On failure the previous icon stays.
    if (!QFileInfo(path).isFile() || icon.availableSizes().isEmpty()) {
        qCInfo(lcDesktop) << "tray icon image not usable:" << path;
        return false;
    }
    m_icon = icon;
    if (m_tray)
        m_tray->setIcon(m_icon);
    return true;
}

bool QtTrayIcon::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_tray)
        m_tray->setToolTip(m_toolTip);
    return true;
}

bool QtTrayIcon::setMenu(const QList<TrayMenuEntry> &entries)
{
    if (!canUseWidgets())
        return false;
    m_entries = entries;
    buildMenu();
    return true;
}

void QtTrayIcon::buildMenu()
{
    if (!m_menu)
        m_menu = std::make_unique<QMenu>();
    // Clearing deletes the actions the menu owns, and their connections with them, so a rebuilt
    // menu does not report old keys.
    m_menu->clear();
    for (const TrayMenuEntry &entry : std::as_const(m_entries)) {
        if (entry.separator) {
            m_menu->addSeparator()->setEnabled(false);
            continue;
        }
        QAction *action = m_menu->addAction(entry.label);
        action->setEnabled(entry.enabled);
        // Copied into the lambda, because m_entries may be replaced while the action lives.
        const QString key = entry.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuTriggered(key); });
    }
    if (m_tray)
        m_tray->setContextMenu(m_menu.get());
}

bool QtTrayIcon::show()
{
    if (!canUseWidgets()) {
        qCInfo(lcDesktop) << "no tray without a widget application";
        return false;
    }
    m_wanted = true;
    lookForHost();
    return true;
}

void QtTrayIcon::lookForHost()
{
    // Guards against a second icon when show() is called again, and against a look after remove().
    if (!m_wanted || m_shown)
        return;
    if (m_probe()) {
        createOnHost();
        return;
    }
    if (!m_recheck) {
        qCInfo(lcDesktop) << "no tray host yet; looking again every" << hostRecheckInterval.count() << "s";
        m_recheck = m_clock.createTimer(this);
        connect(m_recheck, &ClockTimer::timeout, this, &QtTrayIcon::lookForHost);
    }
    // A running timer is left alone: restarting it on each show(), say every 3 seconds, would keep
    // pushing the 5-second look away.
    if (!m_recheck->isActive())
        m_recheck->start(hostRecheckInterval);
}

void QtTrayIcon::createOnHost()
{
    if (m_recheck)
        m_recheck->stop();
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(m_toolTip);
    if (m_menu)
        m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The right button opens the context menu by itself; a double click also sends a Trigger.
                if (reason == QSystemTrayIcon::Trigger)
                    Q_EMIT clicked();
            });
    connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, &QtTrayIcon::messageClicked);
    m_tray->show();
    // Comes last, so whoever hears shownChanged and asks isShown() meets a finished icon.
    setShown(true);
}

void QtTrayIcon::remove()
{
    m_wanted = false;
    if (m_recheck)
        m_recheck->stop();
    if (m_tray)
        m_tray->hide();
    // Dropped before setShown(false), so listeners no longer find an icon. The menu is kept, since
    // the tray icon does not own it.
    m_tray.reset();
    setShown(false);
}

bool QtTrayIcon::isShown() const
{
    // Asked of the desktop on every call: a tray host can quit while the program runs, and a
    // window hidden to a tray that is gone could not be found again.
    return m_shown && m_tray && m_tray->isVisible() && m_probe();
}

void QtTrayIcon::setShown(bool shown)
{
    // Keeps the signal to real changes: remove() without a shown icon emits nothing.
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

bool QtTrayIcon::showMessage(const QString &title, const QString &body, std::chrono::milliseconds timeout)
{
    if (!m_tray || !m_shown || !QSystemTrayIcon::supportsMessages())
        return false;
    // The cap is applied in 64 bits before narrowing to int, so a huge timeout cannot overflow; 90
    // seconds becomes 60000 ms.
    m_tray->showMessage(title, body, m_icon, int(std::min<qint64>(timeout.count(), 60000)));
    return true;
}

} // namespace norvi

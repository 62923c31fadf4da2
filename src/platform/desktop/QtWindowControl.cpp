#include "QtWindowControl.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#ifdef Q_OS_WIN
#include "windows/DarkTitleBar.h"
#endif

namespace norvi {

QtWindowControl::QtWindowControl(QObject *parent)
    : WindowControl(parent)
{}

QtWindowControl::~QtWindowControl()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void QtWindowControl::setWindow(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        if (m_window->handle())
            styleFrame();
    }
}

void *QtWindowControl::nativeHandle() const
{
    return m_window ? reinterpret_cast<void *>(m_window->winId()) : nullptr;
}

void QtWindowControl::styleFrame()
{
#ifdef Q_OS_WIN
    // The window is always dark. Older Windows have no dark frame and keep theirs.
    win::setDarkTitleBar(reinterpret_cast<void *>(m_window->winId()), true);
#endif
}

bool QtWindowControl::show()
{
    if (!m_window && m_factory)
        setWindow(m_factory());
    if (!m_window)
        return false;
    // setVisible rather than show(): show() would also reset a maximised window to normal.
    m_window->setVisible(true);
    return true;
}

bool QtWindowControl::hide()
{
    if (!m_window)
        return false;
    m_window->setVisible(false);
    return true;
}

bool QtWindowControl::focus(const QString &activationToken)
{
    if (!m_window)
        return false;
    m_window->raise();
    // Qt's Wayland shell reads the token from the environment when asked to activate a window.
    // It is taken out again at once: it is good for this one activation, and a program started
    // from here later (a browser for a link) must not carry it.
    const bool withToken =
        !activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (withToken)
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    m_window->requestActivate();
    if (withToken)
        qunsetenv("XDG_ACTIVATION_TOKEN");
    return true;
}

bool QtWindowControl::restore()
{
    if (!m_window)
        return false;
    const Qt::WindowStates states = m_window->windowStates();
    if (states.testFlag(Qt::WindowMinimized))
        m_window->setWindowStates(states & ~Qt::WindowMinimized);
    return true;
}

bool QtWindowControl::minimise()
{
    if (!m_window)
        return false;
    // A hidden window is mapped straight into the minimised state: it reaches the taskbar without
    // flashing on screen first.
    m_window->setWindowStates(m_window->windowStates() | Qt::WindowMinimized);
    if (!m_window->isVisible())
        m_window->setVisible(true);
    return true;
}

bool QtWindowControl::close()
{
    // A window that is only made on demand is as closed as it gets while there is none.
    if (!m_window)
        return bool(m_factory);
    m_closing = true;
    const bool closed = m_window->close();
    m_closing = false;
    return closed;
}

bool QtWindowControl::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool QtWindowControl::isActive() const
{
    return m_window && m_window->isActive();
}

bool QtWindowControl::isMinimised() const
{
    return m_window && m_window->windowStates().testFlag(Qt::WindowMinimized);
}

bool QtWindowControl::setCloseIntercepted(bool intercepted)
{
    m_intercept = intercepted;
    return true;
}

bool QtWindowControl::eventFilter(QObject *watched, QEvent *event)
{
    // The frame is styled as soon as the system window exists, before it is first shown.
    if (watched == m_window && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceCreated)
        styleFrame();
    if (watched == m_window && event->type() == QEvent::Close && m_intercept && !m_closing) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowControl::eventFilter(watched, event);
}

} // namespace norvi

#include "WindowHost.h"

#include "AppRoot.h"
#include "ApprovalWatch.h"
#include "QtWindowControl.h"
#include "WorkingSet.h"
#include "theme/BundledFonts.h"
#include "time/Clock.h"

#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QUrl>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcWindow, "norvi.app.window")

namespace norvi {

namespace {
constexpr QSize kWindowSize(1100, 760);
constexpr QSize kMinimumSize(380, 600);
constexpr QRgb kWindowColour = 0xFF0A0004;

void trimMemory()
{
#ifdef __GLIBC__
    // The engine leaves many small free blocks behind; without a trim the allocator keeps the
    // pages and the tray program stays as large as the window was.
    malloc_trim(0);
#endif
    const WorkingSet::Trim done = WorkingSet::trimCode();
    qCInfo(lcWindow, "idle: memory not in use given back (%d regions of code, %lld MiB mapped)", done.regions,
           done.bytes / (1024 * 1024));
}
} // namespace

WindowHost::WindowHost(AppRoot &root, QtWindowControl &control, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_control(control)
    , m_clock(&clock)
    , m_trim(&trimMemory)
{
    setClock(clock);
}

WindowHost::~WindowHost()
{
    if (m_window) {
        // A window still shown hides as the engine takes it down; that must not reach a host
        // half gone (nor start the release wait on a clock that may be gone already).
        disconnect(m_window, nullptr, this, nullptr);
        m_control.setWindow(nullptr);
        m_root.setWindow(nullptr);
    }
    m_engine.reset();
}

void WindowHost::setClock(Clock &clock)
{
    const bool pending = releasePending();
    delete m_timer;
    m_clock = &clock;
    m_timer = m_clock->createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &WindowHost::onIdle);
    if (pending) {
        m_timer->start(m_delay);
    }
}

void WindowHost::setReleaseDelay(std::chrono::milliseconds delay)
{
    m_delay = delay;
    if (releasePending()) {
        m_timer->start(m_delay);
    }
}

bool WindowHost::releasePending() const
{
    return m_timer && m_timer->isActive();
}

QQuickWindow *WindowHost::ensureWindow()
{
    if (m_window) {
        return m_window;
    }
    // A window is wanted: the program is not idle.
    m_timer->stop();
    loadBundledFonts();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Norvi/App/NorviIdApp.qml")));
    auto *window = m_engine->rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!window) {
        qCCritical(lcWindow) << "the main window could not be made";
        m_engine.reset();
        return nullptr;
    }
    m_window = window;

    if (m_geometry) {
        m_window->setGeometry(*m_geometry);
        if (m_maximised) {
            m_window->setWindowStates(Qt::WindowMaximized);
        }
    } else {
        m_window->resize(kWindowSize);
        if (QScreen *screen = m_window->screen()) {
            const QRect area = screen->availableGeometry();
            m_window->setPosition(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
        }
    }
    m_window->setMinimumSize(kMinimumSize);
    m_window->setColor(QColor::fromRgba(kWindowColour));
    m_window->setTitle(QStringLiteral("Norvi ID"));
    connect(m_window, &QWindow::visibleChanged, this, &WindowHost::onVisibleChanged);
    m_control.setWindow(m_window);
    m_root.setWindow(m_window);
    m_root.traceNextFrame(QStringLiteral("window"));
    qCDebug(lcWindow) << "window made";
    Q_EMIT windowCreated(m_window);
    return m_window;
}

void WindowHost::idleWithoutWindow()
{
    if (!m_window) {
        m_timer->start(m_delay);
    }
}

void WindowHost::onIdle()
{
    if (!m_window) {
        m_trim();
    } else if (!m_window->isVisible() && mayRelease()) {
        release();
    }
}

void WindowHost::onVisibleChanged(bool visible)
{
    if (visible) {
        m_timer->stop();
    } else {
        m_timer->start(m_delay);
    }
}

bool WindowHost::mayRelease() const
{
    // Onboarding keeps its steps in the pages pushed over the welcome screen (a pairing code
    // waiting for its approval, say): those stay until the user is back.
    if (m_root.home() != AppRoot::Home::Welcome || !m_window) {
        return true;
    }
    const auto *stack = m_window->property("stack").value<QObject *>();
    return !stack || stack->property("depth").toInt() <= 1;
}

void WindowHost::rememberGeometry()
{
    m_maximised = m_window->windowStates().testFlag(Qt::WindowMaximized);
    m_geometry = m_window->geometry();
}

void WindowHost::release()
{
    if (!m_engine) {
        return;
    }
    m_timer->stop();
    if (m_window) {
        rememberGeometry();
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_control.setWindow(nullptr);
    m_root.setWindow(nullptr);
    // The window is a root object of the engine: both go, with the scene graph and its context.
    m_engine.reset();
    // A request screen open in the hidden window went with it, undecided.
    m_root.approvalWatch()->approvalClosed();
    qCInfo(lcWindow) << "the hidden window was let go";
    // After the deferred deletions the teardown posted, unless a window was wanted again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_window) {
                m_trim();
            }
        },
        Qt::QueuedConnection);
    Q_EMIT released();
}

} // namespace norvi

#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;

namespace norvi {

class AppRoot;
class Clock;
class ClockTimer;
class QtWindowControl;

// The main window and the QML engine behind it. Both are made when the window is first wanted
// (the user opens it, a sign-in request comes) and let go once the window has stayed hidden for
// a while: a program waiting in the tray holds no engine, scene graph or GL context. The state the
// user expects back lives outside the window (the session, the tab, the request watch); pages
// pushed over the shell go with the window, as they do on sign-out.
//
// A program with no window for that long (let go, or started in the tray) is idle: it gives the
// memory it is not using back to the system, the freed blocks of its allocator and the pages of
// code it does not run (WorkingSet), once per idle spell.
class WindowHost : public QObject
{
    Q_OBJECT
public:
    // Long enough that hiding and reopening the window soon after costs nothing.
    static constexpr std::chrono::minutes kReleaseAfter{5};

    WindowHost(AppRoot &root, QtWindowControl &control, Clock &clock, QObject *parent = nullptr);
    ~WindowHost() override;

    QQuickWindow *window() const { return m_window; }
    // Makes the engine and the window, hidden, unless they exist; null when it cannot be made.
    QQuickWindow *ensureWindow();
    // Lets the window and its engine go now, whatever is on screen.
    void release();

    // The clock the hidden time is measured on, and how long that time is.
    void setClock(Clock &clock);
    void setReleaseDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds releaseDelay() const { return m_delay; }
    // True while the window is hidden and due to be let go, or while there is no window and the
    // program is due to trim its memory.
    bool releasePending() const;
    // Start-up is done and no window was wanted: the program trims its memory after the delay,
    // unless a window is made before.
    void idleWithoutWindow();
    // What gives unused memory back; the platform's by default, replaced by tests.
    void setTrim(std::function<void()> trim) { m_trim = std::move(trim); }

Q_SIGNALS:
    void windowCreated(QQuickWindow *window);
    void released();

private:
    void onVisibleChanged(bool visible);
    void onIdle();
    bool mayRelease() const;
    void rememberGeometry();

    AppRoot &m_root;
    QtWindowControl &m_control;
    Clock *m_clock;
    ClockTimer *m_timer = nullptr;
    std::chrono::milliseconds m_delay = kReleaseAfter;
    std::function<void()> m_trim;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    // Where the user left the window; a window made again opens there.
    std::optional<QRect> m_geometry;
    bool m_maximised = false;
};

} // namespace norvi

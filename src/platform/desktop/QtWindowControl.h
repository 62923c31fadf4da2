#pragma once

#include "platform/WindowControl.h"

#include <QPointer>
#include <QWindow>

#include <functional>

namespace norvi {

// The main window through QWindow (a QQuickWindow in the app). The window is handed in once the
// interface made it, or made on demand by a factory when show() finds none: the program keeps no
// window while it waits in the tray. Without a window every other call answers false.
class QtWindowControl final : public WindowControl
{
    Q_OBJECT
public:
    explicit QtWindowControl(QObject *parent = nullptr);
    ~QtWindowControl() override;

    void setWindow(QWindow *window);
    // Makes the window (hidden) when show() finds none; null when it cannot be made.
    void setFactory(std::function<QWindow *()> factory) { m_factory = std::move(factory); }
    QWindow *window() const { return m_window; }
    // The system's handle of the window (its HWND on Windows), for the system's own prompts and
    // sheets over it; null while there is no window.
    void *nativeHandle() const;

    bool show() override;
    bool hide() override;
    bool focus(const QString &activationToken) override;
    bool restore() override;
    bool minimise() override;
    bool close() override;
    bool isVisible() const override;
    bool isActive() const override;
    bool isMinimised() const override;
    bool setCloseIntercepted(bool intercepted) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The title bar matches the dark window where the system draws it (Windows).
    void styleFrame();

    QPointer<QWindow> m_window;
    std::function<QWindow *()> m_factory;
    bool m_intercept = false;
    bool m_closing = false;
};

} // namespace norvi

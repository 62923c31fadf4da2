#pragma once

#include "platform/WindowControl.h"

#include <QPointer>
#include <QWindow>

namespace norvi {

// The main window through QWindow (a QQuickWindow in the app). The window is handed in once the
// interface made it; until then, and after it is gone, every call answers false.
class QtWindowControl final : public WindowControl
{
    Q_OBJECT
public:
    explicit QtWindowControl(QObject *parent = nullptr);
    ~QtWindowControl() override;

    void setWindow(QWindow *window);
    QWindow *window() const { return m_window; }

    bool show() override;
    bool hide() override;
    bool focus() override;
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
    QPointer<QWindow> m_window;
    bool m_intercept = false;
    bool m_closing = false;
};

} // namespace norvi

/*
 * Models the window as a few flags that tests can set and read directly. Each command goes through
 * step(), which logs the name first and then applies the change unless noWindow is set, so failed
 * calls appear in the log but leave the flags alone. The state queries are not logged.
 */
#pragma once

#include "platform/WindowControl.h"

#include <QStringList>

namespace norvi::fakes {

// The main window as plain state. Records every call ("show", "hide", "focus", "restore",
// "minimise", "close", "intercept on"/"intercept off"); with noWindow set every call fails as when
// the window is gone. requestClose() is the user clicking the window's close button.
class FakeWindowControl final : public WindowControl
{
public:
    using WindowControl::WindowControl;

    bool show() override
    {
        return step("show", [this] { visible = true; });
    }
    bool hide() override
    {
        return step("hide", [this] {
            visible = false;
            active = false;
        });
    }
    bool focus(const QString &activationToken) override
    {
        return step("focus", [this, activationToken] {
            // A hidden or minimised window does not become active, yet the call returns true and
            // keeps the token. After minimise(), restore() has to come before focus() for
            // isActive() to turn true.
            active = visible && !minimised;
            lastActivationToken = activationToken;
        });
    }
    bool restore() override
    {
        return step("restore", [this] { minimised = false; });
    }
    bool close() override
    {
        return step("close", [this] {
            closed = true;
            visible = false;
            active = false;
        });
    }
    bool isVisible() const override { return !noWindow && visible; }
    bool isActive() const override { return !noWindow && active; }
    bool isMinimised() const override { return !noWindow && minimised; }
    bool setCloseIntercepted(bool on) override
    {
        return step(on ? "intercept on" : "intercept off", [this, on] { intercepted = on; });
    }

    void requestClose()
    {
        // While intercepted, the click only emits closeRequested() and the flags stay as they are;
        // the receiver decides what follows. This path bypasses step(), so it adds nothing to
        // calls. close() in turn ignores interception.
        if (intercepted) {
            Q_EMIT closeRequested();
            return;
        }
        closed = true;
        visible = false;
        active = false;
    }
    bool minimise() override
    {
        return step("minimise", [this] {
            // A minimised window still counts as visible, so minimising a hidden one makes
            // isVisible() true.
            visible = true;
            minimised = true;
            active = false;
        });
    }

    QStringList calls;
    bool visible = true;
    bool active = true;
    bool minimised = false;
    bool intercepted = false;
    bool closed = false;
    bool noWindow = false;
    QString lastActivationToken;

private:
    template <typename Change> bool step(const char *name, Change change)
    {
        calls << QString::fromLatin1(name);
        if (noWindow)
            return false;
        change();
        return true;
    }
};

} // namespace norvi::fakes

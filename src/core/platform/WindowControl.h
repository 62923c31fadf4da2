#pragma once

#include <QObject>
#include <QString>

#include <algorithm>

namespace norvi {

// The main window as the desktop integration sees it. Every call answers false when there is no
// window (yet, or any more); nothing throws.
class WindowControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool show() = 0;
    virtual bool hide() = 0;
    // Brings the window forward. On Wayland the compositor moves it only for a token it issued for
    // a user's action (a click on a notification, a launch from the menu or a link); without one it
    // may leave the window where it is, and callers must not count on the window being in front.
    virtual bool focus(const QString &activationToken) = 0;
    // Activation tokens are short opaque words of printable ASCII; whatever else the desktop or a
    // peer hands over is not one.
    static constexpr qsizetype maxActivationTokenSize = 256;
    static bool isActivationToken(const QString &text)
    {
        return !text.isEmpty() && text.size() <= maxActivationTokenSize &&
               std::all_of(text.cbegin(), text.cend(),
                           [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    }
    virtual bool restore() = 0;
    // To the taskbar: where the window goes on close when there is no tray to hold it.
    virtual bool minimise() = 0;
    // Closes the window for good, even while close requests are intercepted.
    virtual bool close() = 0;

    virtual bool isVisible() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isMinimised() const = 0;

    // While on, a close request by the user does not close the window: closeRequested decides.
    virtual bool setCloseIntercepted(bool intercepted) = 0;

Q_SIGNALS:
    void closeRequested();
};

} // namespace norvi

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvi {

// What a second launch of the program tells the instance already running: its command-line
// arguments, as one line of versioned JSON, so that a later launch can hand over more (a link to
// open) the same way without breaking an older running instance. The peer is another local
// process and may be hostile: decode() accepts only a small object of the known shape.
struct InstanceMessage
{
    static constexpr int currentVersion = 1;
    // Anything longer is dropped unread; a real launch sends a few hundred bytes.
    static constexpr qsizetype maxSize = 16 * 1024;
    static constexpr qsizetype maxArguments = 32;

    int version = currentVersion;
    // The launch's arguments without the program's own path.
    QStringList arguments;
    // The token the desktop gave this launch to bring a window forward with (XDG_ACTIVATION_TOKEN
    // on Wayland); empty when it gave none. The running instance's window comes forward with it.
    QString activationToken;

    // The message of this launch: its arguments and the desktop's token from the environment (a
    // token of the wrong shape is left out).
    static InstanceMessage ofThisLaunch(const QStringList &arguments);

    // The launch only asked to run in the background: the running window stays as it is.
    bool minimized() const;

    // One line of JSON ending in a newline.
    QByteArray encode() const;
    // Nothing for anything but a message of this shape; a newer version is read by the fields
    // it shares with this one.
    static std::optional<InstanceMessage> decode(const QByteArray &line);
};

} // namespace norvi

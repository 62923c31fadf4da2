#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace norvi {

// One desktop notification as the program asks for it. id is ours (below 2^30); showing again
// with the same id replaces the notification instead of adding a second one. payload comes back
// through Notifier::activated when the user clicks the notification.
struct Notification
{
    int id = 0;
    QString title;
    QString body;
    QString payload;
    // Withdrawn by the program after this long, whether or not the desktop honours it.
    std::optional<std::chrono::milliseconds> timeout;
};

} // namespace norvi

#pragma once

#include "platform/Notification.h"

#include <QString>

namespace norvi::toast {

// Every toast of the program is in this group, so that all of them can be withdrawn at once.
inline constexpr char group[] = "norvi";

// The tag under which a notification is shown and later withdrawn: its id in decimal, which stays
// within the 16 characters older Windows 10 releases allow.
QString tagFor(int id);

// Text for an XML attribute or element: the five special characters as entities, and the
// characters XML 1.0 cannot carry at all (control characters, lone surrogates, U+FFFE/U+FFFF)
// left out, so that no text from the service can break or reshape the toast.
QString escaped(const QString &text);

// The toast's XML: the title and body as generic text, a click on the toast and its one button
// ("Open") both launching with the notification's payload, and a long stay on screen for a
// notification that waits for a decision (one with a time-out).
QString toastXml(const Notification &notification, const QString &openLabel);

} // namespace norvi::toast

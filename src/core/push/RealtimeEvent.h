#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace norvi {

// The name of the event a text frame of the realtime channel announces: the frame is a JSON
// object whose "event" member is a non-empty string. Anything else (not JSON, another shape, an
// empty name) is none and the frame is dropped; the channel stays open.
std::optional<QString> realtimeEventName(QByteArrayView frame);

} // namespace norvi

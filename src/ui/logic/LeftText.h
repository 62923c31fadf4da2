#pragma once

#include <QString>

#include <chrono>

namespace norvi {

// A time left as a countdown: m:ss under an hour, h:mm:ss from an hour on (hours unbounded), and
// "0:00" once it has passed.
QString leftText(std::chrono::microseconds left);

} // namespace norvi

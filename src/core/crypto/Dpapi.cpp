/*
 * Supplies the defaults for backends that need no preparation, and holds the program-wide pointer
 * to the active backend.
 */
#include "Dpapi.h"

namespace norvi {

namespace {
Dpapi *s_active = nullptr;
}

QCoro::Task<bool> Dpapi::prepare()
{
    co_return isReady();
}

void Dpapi::watchAvailability(QObject *, std::function<void()>) {}

Dpapi *Dpapi::active()
{
    return s_active;
}

void Dpapi::setActive(Dpapi *backend)
{
    s_active = backend;
}

} // namespace norvi

/*
 * Rethrows a captured exception to learn its type, because an exception_ptr offers no way to look
 * inside.
 */
#include "ApiException.h"

namespace norvi {

std::optional<ApiException> apiErrorOf(const std::exception_ptr &failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace norvi

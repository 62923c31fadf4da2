/*
 * Turns a stored exception into a log phrase by rethrowing it and letting the handlers pick the
 * text by type.
 */
#include "DescribeFailure.h"

#include "api/ApiException.h"
#include "api/FormatError.h"
#include "crypto/ProtectionError.h"
#include "crypto/SecretStoreError.h"

namespace norvi {

QString describeFailure(const std::exception_ptr &failure)
{
    // std::rethrow_exception() must not be given a null pointer, so this case is answered first.
    if (!failure)
        return QStringLiteral("no failure");
    try {
        // Handlers are tried in order, so the std::exception one has to stay below the specific
        // types.
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        // The service's message is left out: only the code is ever looked at.
        return QStringLiteral("service error %1 (status %2)").arg(error.code()).arg(error.status());
    } catch (const FormatError &error) {
        return QStringLiteral("malformed answer: %1").arg(QString::fromUtf8(error.what()));
    } catch (const ProtectionError &error) {
        return QString::fromUtf8(error.what());
    } catch (const SecretStoreError &error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception &) {
        return QStringLiteral("unexpected error");
    } catch (...) {
        return QStringLiteral("unexpected non-standard error");
    }
}

} // namespace norvi

// The Date header of the service's answers, from which the client learns how far its own clock
// is off. A date that is read is valid and in UTC, and written back in the preferred form it
// reads as the same second.
#include "FuzzSupport.h"

#include "time/ServiceClock.h"

#include <QLocale>
#include <QTimeZone>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QDateTime parsed = norvi::ServiceClock::parseHttpDate(norvi::fuzz::bytes(data, size));
    if (!parsed.isValid())
        return 0;
    if (parsed.offsetFromUtc() != 0)
        norvi::fuzz::fail("a Date header read as a time outside UTC");
    const QDateTime utc = parsed.toUTC();
    if (utc.date().year() < 1000 || utc.date().year() > 9999)
        return 0;
    const QByteArray preferred =
        QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
    const QDateTime again = norvi::ServiceClock::parseHttpDate(preferred);
    if (!again.isValid() || again.toSecsSinceEpoch() != utc.toSecsSinceEpoch())
        norvi::fuzz::fail("a date written in the preferred form does not read back as the same second");
    return 0;
}

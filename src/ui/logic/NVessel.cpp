/*
 * Converts between vessels and their names through one table, and maps product strings to a vessel
 * or a display name. vesselOf builds on vesselFromName, while productName compares strings itself,
 * so a new product needs an entry in both places.
 */
#include "NVessel.h"

#include <array>
#include <utility>

namespace norvi {

namespace {

// Read in both directions; a vessel left out would be named "none" and its name not recognised.
constexpr std::array<std::pair<NVessel, const char *>, 6> kNames{{
    {NVessel::none, "none"},
    {NVessel::id, "id"},
    {NVessel::mail, "mail"},
    {NVessel::vpn, "vpn"},
    {NVessel::notes, "notes"},
    {NVessel::tweak, "tweak"},
}};

} // namespace

// The match is exact and case-sensitive: "Mail" gives nothing.
std::optional<NVessel> vesselFromName(const QString &name)
{
    for (const auto &[vessel, text] : kNames) {
        if (name == QLatin1String(text)) {
            return vessel;
        }
    }
    return std::nullopt;
}

QString vesselName(NVessel vessel)
{
    for (const auto &[v, text] : kNames) {
        if (v == vessel) {
            return QString::fromLatin1(text);
        }
    }
    return QStringLiteral("none");
}

NVessel vesselOf(const QString &product)
{
    const auto vessel = vesselFromName(product);
    // "none" is a valid name in the table but not a product, so it is folded into id along with
    // unknown and empty strings.
    if (!vessel || *vessel == NVessel::none || *vessel == NVessel::id) {
        return NVessel::id;
    }
    return *vessel;
}

QString productName(const QString &product)
{
    if (product == QLatin1String("mail")) {
        return QStringLiteral("NorviMail");
    }
    if (product == QLatin1String("vpn")) {
        return QStringLiteral("NorviVPN");
    }
    if (product == QLatin1String("notes")) {
        return QStringLiteral("NorviNotes");
    }
    if (product == QLatin1String("tweak")) {
        return QStringLiteral("NorviTweak");
    }
    return {};
}

} // namespace norvi

#pragma once

#include <QString>

#include <optional>

namespace norvi {

// The shape around the figure of the brand mark: none, the identity app itself, or a product.
enum class NVessel
{
    none,
    id,
    mail,
    vpn,
    notes,
    tweak
};

// "none", "id", "mail", ...; unknown names give nothing.
std::optional<NVessel> vesselFromName(const QString &name);
QString vesselName(NVessel vessel);

// The vessel of a product of the service (mail, vpn, notes, tweak); no product is the identity
// app itself. An unknown product also gets the app's own vessel rather than a wrong one.
NVessel vesselOf(const QString &product);
// "NorviMail", ...; empty for no or an unknown product.
QString productName(const QString &product);

} // namespace norvi

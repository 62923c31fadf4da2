/*
 * Exposes the plain helper functions to QML, adapting types where QML needs another form: a colour
 * pair becomes a list, a vessel its name, a number of milliseconds a duration. The methods keep no
 * state and leave the rules to the functions they call.
 */
#include "UiFunctions.h"

#include "Avatar.h"
#include "ErrorText.h"
#include "IconName.h"
#include "LeftText.h"
#include "NLayout.h"
#include "NVessel.h"
#include "dialogs/DialogHost.h"

#include <algorithm>
#include <cmath>

namespace norvi {

NLayout UiFunctions::layoutOf(qreal windowWidth) const
{
    // The namespace is needed: unqualified, the name would find this method and call itself
    // without end. The same holds for the other qualified calls here.
    return norvi::layoutOf(windowWidth);
}

qreal UiFunctions::toastWidth(qreal windowWidth) const
{
    return norvi::toastWidth(windowWidth);
}

qreal UiFunctions::dialogWidth(qreal windowWidth, qreal width) const
{
    return norvi::dialogWidth(windowWidth, width);
}

qreal UiFunctions::dialogMaxHeight(qreal windowHeight) const
{
    return norvi::dialogMaxHeight(windowHeight);
}

QString UiFunctions::initials(const QString &name) const
{
    return avatarInitials(name);
}

int UiFunctions::avatarColorIndex(const QString &name, const QString &seed) const
{
    return norvi::avatarColorIndex(name, seed);
}

QVariantList UiFunctions::avatarGradient(int index) const
{
    const auto pair = norvi::avatarGradient(index);
    return {pair.first, pair.second};
}

QString UiFunctions::vesselOf(const QString &product) const
{
    // An unknown product arrives in QML as "id", since the vessel is settled before it is named.
    return vesselName(norvi::vesselOf(product));
}

QString UiFunctions::nameOf(const QString &product) const
{
    return productName(product);
}

QString UiFunctions::errorTextForCode(const QString &code) const
{
    return norvi::errorTextForCode(code);
}

QString UiFunctions::apiErrorText(const QString &code) const
{
    return norvi::apiErrorTextForCode(code);
}

QString UiFunctions::leftText(double milliseconds) const
{
    // An invalid date in QML makes the difference NaN, which clamp would let through and which has
    // no defined conversion to an integer. It counts as no time left.
    if (!std::isfinite(milliseconds)) {
        milliseconds = 0;
    }
    // Beyond about 292 thousand years the microseconds would overflow; nobody waits that long.
    const double clampedMs = std::clamp(milliseconds, -9.0e15, 9.0e15);
    // At the limit this is 9.0e18, still under the qint64 maximum of about 9.22e18.
    return norvi::leftText(std::chrono::microseconds(qint64(clampedMs * 1000.0)));
}

QString UiFunctions::iconFamily(const QString &name) const
{
    return IconGlyph::forName(name).family;
}

QString UiFunctions::iconLigature(const QString &name) const
{
    return IconGlyph::forName(name).ligature;
}

DialogHost *UiFunctions::hostOf(QObject *context) const
{
    return DialogHost::of(context);
}

} // namespace norvi

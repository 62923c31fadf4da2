#include "UiFunctions.h"

#include "Avatar.h"
#include "ErrorText.h"
#include "IconName.h"
#include "NLayout.h"
#include "NVessel.h"
#include "dialogs/DialogHost.h"

namespace norvi {

QString UiFunctions::layoutOf(qreal windowWidth) const
{
    return layoutName(norvi::layoutOf(windowWidth));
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

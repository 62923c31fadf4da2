#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// Derives the large monospace face of recovery keys from the theme's monospace font. QML in Qt 6.4
// cannot set a font's family list, so the change of size, weight and spacing is made here, keeping
// the theme's fallback families.
class KeyFace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QFont derive(const QFont &base, int pixelSize, int weight, qreal letterSpacing);
};

} // namespace norvi

#pragma once

#include "NLayout.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

class DialogHost;

// The C++ helpers of the views, for QML as the singleton Ui.
class UiFunctions : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Ui)
    QML_SINGLETON

public:
    using QObject::QObject;
    static UiFunctions *create(QQmlEngine *, QJSEngine *) { return new UiFunctions; }

    // NLayout.Phone, NLayout.Tablet or NLayout.Desktop for a window width.
    Q_INVOKABLE norvi::layouts::NLayout layoutOf(qreal windowWidth) const;
    Q_INVOKABLE qreal toastWidth(qreal windowWidth) const;
    Q_INVOKABLE qreal dialogWidth(qreal windowWidth, qreal width) const;
    Q_INVOKABLE qreal dialogMaxHeight(qreal windowHeight) const;

    Q_INVOKABLE QString initials(const QString &name) const;
    Q_INVOKABLE int avatarColorIndex(const QString &name, const QString &seed) const;
    // [from, to] of one of the four avatar gradients.
    Q_INVOKABLE QVariantList avatarGradient(int index) const;

    Q_INVOKABLE QString vesselOf(const QString &product) const;
    Q_INVOKABLE QString nameOf(const QString &product) const;

    // The failure sentence of a signed-in page, and of an onboarding or approval screen.
    Q_INVOKABLE QString errorTextForCode(const QString &code) const;
    Q_INVOKABLE QString apiErrorText(const QString &code) const;
    // A countdown for the time left in milliseconds (a difference of two dates in QML).
    Q_INVOKABLE QString leftText(double milliseconds) const;

    Q_INVOKABLE QString iconFamily(const QString &name) const;
    Q_INVOKABLE QString iconLigature(const QString &name) const;

    // The sigma of the glass panels' backdrop blur.
    Q_INVOKABLE qreal glassBlur() const { return 16; }

    Q_INVOKABLE norvi::DialogHost *hostOf(QObject *context) const;
};

} // namespace norvi

#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The modules of a QR code, row by row; width 0 when nothing could be encoded.
struct QrMatrix
{
    int width = 0;
    QList<bool> dark;

    bool at(int x, int y) const { return dark.at(y * width + x); }
    // The text as a QR code (libqrencode, error correction M); empty where the program was built
    // without it or the text does not fit.
    static QrMatrix encode(const QString &text);
    // Whether this build draws QR codes at all.
    static bool available();
};

// Draws text as a QR code: dark modules on white with the quiet zone of four modules around, in
// whole pixels per module so that a camera reads it sharp.
class QrCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY modulesChanged)
    // Modules per side without the quiet zone; 0 while nothing is drawn.
    Q_PROPERTY(int modules READ modules NOTIFY modulesChanged)
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    explicit QrCode(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int modules() const { return m_matrix.width; }
    static bool available() { return QrMatrix::available(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void modulesChanged();

private:
    QString m_text;
    QrMatrix m_matrix;
};

} // namespace norvi

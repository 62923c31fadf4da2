#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// Keeps Tab and Shift+Tab inside one part of a window (a dialog) while it is active: Tab on the
// last control goes round to the first, Shift+Tab on the first to the last. Qt Quick moves the
// focus along the whole window's chain before any ancestor of the focused control sees the key,
// so the keys are taken at the window, before that happens: the focus never lands outside, not
// even for a moment a screen reader would announce.
class FocusTrap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit FocusTrap(QObject *parent = nullptr);
    ~FocusTrap() override;

    QQuickItem *scope() const { return m_scope; }
    void setScope(QQuickItem *scope);
    bool active() const { return m_active; }
    void setActive(bool active);

    // Whether `item` is a control inside the scope (the scope itself is not).
    Q_INVOKABLE bool holds(QQuickItem *item) const;
    // Puts the focus on the next (or previous) control inside the scope, going round at the
    // ends, starting from the focused control, or from the scope's edge when the focus is
    // outside. False when the scope holds no control that takes the focus.
    Q_INVOKABLE bool moveFocus(bool forward);

Q_SIGNALS:
    void scopeChanged();
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickWindow> m_window;
    bool m_active = false;
};

} // namespace norvi

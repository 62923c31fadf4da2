#pragma once

#include <QAccessibleObject>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace norvi {

// The accessibility node of a Qt Quick window, in place of Qt's own, which lists every item of the
// scene: the pages under the top of a stack too (only marked invisible), and the page behind an
// open dialog. Screen readers and automation tools walk those all the same. This node lists only
// what is shown, and while an item that declares `accessibleModal: true` (a dialog frame) is
// shown, only that item's part of the scene.
class AccessibleWindow : public QAccessibleObject
{
public:
    explicit AccessibleWindow(QQuickWindow *window);

    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QWindow *window() const override;
    QRect rect() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    // The items whose nodes are this window's children, in tree order.
    QList<QQuickItem *> shownChildren() const;

private:
    QPointer<QQuickWindow> m_window;
};

// Makes every Qt Quick window of the program use AccessibleWindow, and every page stack
// AccessibleStack. Call once the application
// object exists and before the first window is made; calling it again does nothing.
void installAccessibleWindows();

} // namespace norvi

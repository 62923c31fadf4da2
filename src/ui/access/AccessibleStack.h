#pragma once

#include <QAccessibleObject>
#include <QList>
#include <QPointer>
#include <QQuickItem>

namespace norvi {

// The accessibility node of a page stack, in place of Qt's own. Qt's lists every page the stack
// holds, the ones under the top only marked hidden, and, being a focus scope, claims the focus
// whenever a control of its page has it: a screen reader then lands on a node without a name.
// This node lists only the page on top and leaves the focus to the control that has it.
class AccessibleStack : public QAccessibleObject
{
public:
    explicit AccessibleStack(QQuickItem *stack);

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

    // The items whose nodes are this stack's children: those of the page on top.
    QList<QQuickItem *> shownChildren() const;

private:
    QPointer<QQuickItem> m_stack;
};

} // namespace norvi

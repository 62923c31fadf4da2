/*
 * Presents a page stack as a layered pane whose children are worked out from the item tree at each
 * query. Child, count, index and hit test all go through shownChildren(), so they agree as long as
 * the scene stays the same between calls. The guarded pointer turns null when the stack item is
 * destroyed, and the tree queries then answer with nothing.
 */
#include "AccessibleStack.h"

#include "AccessibleScene.h"

#include <QQuickWindow>

namespace norvi {

AccessibleStack::AccessibleStack(QQuickItem *stack)
    : QAccessibleObject(stack)
    , m_stack(stack)
{}

QList<QQuickItem *> AccessibleStack::shownChildren() const
{
    QList<QQuickItem *> nodes;
    if (!m_stack || !m_stack->isVisible()) {
        return nodes;
    }
    // While a page slides in, the one it covers is still drawn; only the one coming is listed.
    auto *top = m_stack->property("currentItem").value<QQuickItem *>();
    // An empty stack has no current item and therefore no children.
    if (!top || !top->isVisible()) {
        return nodes;
    }
    // A page with a node of its own is the single child; otherwise the topmost nodes inside it
    // take its place.
    if (access::hasNode(top)) {
        nodes.append(top);
    } else {
        access::collectShown(top, &nodes, nullptr);
    }
    return nodes;
}

QAccessibleInterface *AccessibleStack::parent() const
{
    if (!m_stack) {
        return nullptr;
    }
    // Climbs past items without a node, just as collectShown() descends through them, so both
    // directions of the tree match. The content item ends the climb because the window's node
    // stands for it.
    for (QQuickItem *item = m_stack->parentItem(); item; item = item->parentItem()) {
        if (m_stack->window() && item == m_stack->window()->contentItem()) {
            break;
        }
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item)) {
            return node;
        }
    }
    return QAccessible::queryAccessibleInterface(m_stack->window());
}

QAccessibleInterface *AccessibleStack::child(int index) const
{
    return access::nodeAt(shownChildren(), index);
}

int AccessibleStack::childCount() const
{
    return int(shownChildren().size());
}

int AccessibleStack::indexOfChild(const QAccessibleInterface *child) const
{
    return access::indexOfNode(shownChildren(), child);
}

QAccessibleInterface *AccessibleStack::childAt(int x, int y) const
{
    return access::topNodeAt(shownChildren(), x, y);
}

QAccessibleInterface *AccessibleStack::focusChild() const
{
    if (!m_stack || !m_stack->window()) {
        return nullptr;
    }
    // Stops at the stack so that it never reports itself as the focused child; the nearest node at
    // or above the focused item is returned.
    for (QQuickItem *item = m_stack->window()->activeFocusItem(); item && item != m_stack;
         item = item->parentItem()) {
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item)) {
            return node;
        }
    }
    return nullptr;
}

QWindow *AccessibleStack::window() const
{
    return m_stack ? m_stack->window() : nullptr;
}

QRect AccessibleStack::rect() const
{
    if (!m_stack || !m_stack->window()) {
        return {};
    }
    // Accessibility rectangles are in screen coordinates. A 300 by 200 stack at (10, 50) in a
    // window whose content starts at (100, 100) gives (110, 150) with the same size.
    const QRectF scene = m_stack->mapRectToScene(QRectF(0, 0, m_stack->width(), m_stack->height()));
    return QRect(m_stack->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

QString AccessibleStack::text(QAccessible::Text) const
{
    return {};
}

QAccessible::Role AccessibleStack::role() const
{
    return QAccessible::LayeredPane;
}

QAccessible::State AccessibleStack::state() const
{
    // Never focused nor focusable: the keyboard is always on a control of the page.
    QAccessible::State st;
    // A visible stack in a hidden window still counts as invisible.
    if (!m_stack || !m_stack->isVisible() || !m_stack->window() || !m_stack->window()->isVisible()) {
        st.invisible = true;
    }
    return st;
}

} // namespace norvi

/*
 * Replaces the accessibility nodes of plain Qt Quick windows and of page stacks through two
 * factories registered with QAccessible. A window's children are recomputed at each query by
 * shownChildren(), which narrows them to the modal item while one is shown. Child, count, index
 * and hit test share that list, so an index is good only until the scene changes.
 */
#include "AccessibleWindow.h"

#include "AccessibleScene.h"
#include "AccessibleStack.h"

#include <QGuiApplication>

namespace norvi {

namespace {

QAccessibleInterface *windowFactory(const QString &className, QObject *object)
{
    // Only the window classes themselves: a subclass of the program's own keeps what Qt gives it.
    if (className != QLatin1String("QQuickWindow") && className != QLatin1String("QQuickWindowQmlImpl")) {
        // Null means this factory declines, and QAccessible goes on to ask others.
        return nullptr;
    }
    auto *window = qobject_cast<QQuickWindow *>(object);
    return window ? new AccessibleWindow(window) : nullptr;
}

QAccessibleInterface *stackFactory(const QString &className, QObject *object)
{
    // Asked once per class from the most derived up: a StackView of QML is a type of its own
    // (its style's), and answering at the first of them leaves no other factory the chance to.
    Q_UNUSED(className);
    if (!object || !object->inherits("QQuickStackView")) {
        return nullptr;
    }
    auto *stack = qobject_cast<QQuickItem *>(object);
    return stack ? new AccessibleStack(stack) : nullptr;
}

} // namespace

AccessibleWindow::AccessibleWindow(QQuickWindow *window)
    : QAccessibleObject(window)
    , m_window(window)
{}

QList<QQuickItem *> AccessibleWindow::shownChildren() const
{
    QList<QQuickItem *> nodes;
    if (!m_window || !m_window->contentItem()) {
        return nodes;
    }
    QQuickItem *modal = nullptr;
    // This walk covers the whole scene and also notes the modal item. With 4 page controls and a
    // dialog frame without a node holding 2 buttons, it collects 6 nodes; the second walk then
    // returns just the 2 buttons.
    access::collectShown(m_window->contentItem(), &nodes, &modal);
    if (!modal) {
        return nodes;
    }
    QList<QQuickItem *> inside;
    // collectShown() starts at the children of the item it is given, so a modal item with its own
    // node has to be added here.
    if (access::hasNode(modal)) {
        inside.append(modal);
    } else {
        // No modal is asked for this time: the first walk also went into a modal item without a
        // node, so one nested inside has already replaced it.
        access::collectShown(modal, &inside, nullptr);
    }
    return inside;
}

QAccessibleInterface *AccessibleWindow::parent() const
{
    // The application's node is the root above top-level windows.
    return QAccessible::queryAccessibleInterface(qApp);
}

QAccessibleInterface *AccessibleWindow::child(int index) const
{
    return access::nodeAt(shownChildren(), index);
}

int AccessibleWindow::childCount() const
{
    return int(shownChildren().size());
}

int AccessibleWindow::indexOfChild(const QAccessibleInterface *child) const
{
    return access::indexOfNode(shownChildren(), child);
}

QAccessibleInterface *AccessibleWindow::childAt(int x, int y) const
{
    return access::topNodeAt(shownChildren(), x, y);
}

QAccessibleInterface *AccessibleWindow::focusChild() const
{
    if (!m_window) {
        return nullptr;
    }
    for (QQuickItem *item = m_window->activeFocusItem(); item; item = item->parentItem()) {
        // The content item is not listed as a child, so the search ends there; the window node
        // itself stands for it. The result may lie deeper than a direct child.
        if (item == m_window->contentItem()) {
            break;
        }
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item)) {
            return node;
        }
    }
    return nullptr;
}

QWindow *AccessibleWindow::window() const
{
    return m_window;
}

QRect AccessibleWindow::rect() const
{
    // The geometry leaves out the window frame.
    return m_window ? m_window->geometry() : QRect();
}

QString AccessibleWindow::text(QAccessible::Text t) const
{
    // The title serves as the name; other kinds of text, such as the description, stay empty.
    if (t == QAccessible::Name && m_window) {
        return m_window->title();
    }
    return {};
}

QAccessible::Role AccessibleWindow::role() const
{
    return QAccessible::Window;
}

QAccessible::State AccessibleWindow::state() const
{
    QAccessible::State st;
    if (!m_window) {
        st.invisible = true;
        return st;
    }
    // Active follows the keyboard focus window, so of several visible windows at most one has it.
    if (m_window == QGuiApplication::focusWindow()) {
        st.active = true;
    }
    if (!m_window->isVisible()) {
        st.invisible = true;
    }
    return st;
}

void installAccessibleWindows()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        // QAccessible keeps a node once it is made, so an object queried before this point stays
        // with its earlier one. The two factories accept different kinds of object, and their
        // order does not matter.
        QAccessible::installFactory(&windowFactory);
        QAccessible::installFactory(&stackFactory);
    }
}

} // namespace norvi

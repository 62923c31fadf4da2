#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>

// Reading and driving a Qt Quick scene the way a screen reader does: through Qt's accessibility
// interfaces, never through the items themselves.
namespace norvi::testing {

// Accessibility in Qt Quick stays off until an assistive technology asks for it; tests switch it
// on before the first window is made.
inline void enableAccessibility()
{
    QAccessible::setActive(true);
}

inline QAccessibleInterface *accessibleOf(QObject *object)
{
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// What a screen reader can reach: the interface and its descendants that are not invisible. An
// invisible node hides its whole subtree, as it does for the readers themselves.
inline QList<QAccessibleInterface *> reachable(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> found;
    if (!root || !root->isValid() || root->state().invisible) {
        return found;
    }
    found.append(root);
    for (int i = 0; i < root->childCount(); ++i) {
        found += reachable(root->child(i));
    }
    return found;
}

// Every node below the window, whether it is shown or not: what a tool that walks the whole tree
// would read.
inline QList<QAccessibleInterface *> wholeTree(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> found;
    if (!root || !root->isValid()) {
        return found;
    }
    found.append(root);
    for (int i = 0; i < root->childCount(); ++i) {
        found += wholeTree(root->child(i));
    }
    return found;
}

inline QAccessibleInterface *findAccessible(const QList<QAccessibleInterface *> &nodes,
                                            QAccessible::Role role, const QString &name)
{
    for (QAccessibleInterface *node : nodes) {
        if (node->role() == role && node->text(QAccessible::Name) == name) {
            return node;
        }
    }
    return nullptr;
}

// The first node of that role whose name starts with `prefix`.
inline QAccessibleInterface *findAccessibleStarting(const QList<QAccessibleInterface *> &nodes,
                                                    QAccessible::Role role, const QString &prefix)
{
    for (QAccessibleInterface *node : nodes) {
        if (node->role() == role && node->text(QAccessible::Name).startsWith(prefix)) {
            return node;
        }
    }
    return nullptr;
}

// "role 'name'" of every node, for a failure message that shows what was there instead.
inline QString describe(const QList<QAccessibleInterface *> &nodes)
{
    QStringList lines;
    for (QAccessibleInterface *node : nodes) {
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty()) {
            lines.append(QStringLiteral("%1 '%2'").arg(int(node->role()), 0, 16).arg(name));
        }
    }
    return lines.join(QStringLiteral("; "));
}

// Runs the node's press action, as a screen reader's "activate" does. False when it has none.
inline bool press(QAccessibleInterface *node)
{
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
        return false;
    }
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The item the keyboard is on, as its accessible node.
inline QAccessibleInterface *focusedNode(QQuickWindow &window)
{
    return accessibleOf(window.activeFocusItem());
}

} // namespace norvi::testing

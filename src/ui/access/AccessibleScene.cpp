/*
 * Flattens an item tree into the topmost shown items that have an accessibility node, and answers
 * index and point queries on such a list. The list holds items, so a node is looked up anew when
 * it is needed.
 */
#include "AccessibleScene.h"

#include <QAccessible>

namespace norvi::access {

bool hasNode(QQuickItem *item)
{
    return QAccessible::queryAccessibleInterface(item) != nullptr;
}

void collectShown(QQuickItem *item, QList<QQuickItem *> *nodes, QQuickItem **modal)
{
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        // An item hidden by any ancestor reports itself hidden: its whole part of the scene goes.
        if (!child->isVisible() || qFuzzyIsNull(child->opacity())) {
            continue;
        }
        // Checked before the node test, so a modal item counts with or without a node. One below
        // an item that has a node is not found, as the walk stops there.
        if (modal && child->property("accessibleModal").toBool()) {
            *modal = child;
        }
        if (hasNode(child)) {
            nodes->append(child);
        } else {
            collectShown(child, nodes, modal);
        }
    }
}

QAccessibleInterface *nodeAt(const QList<QQuickItem *> &nodes, int index)
{
    if (index < 0 || index >= nodes.size()) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(nodes.at(index));
}

int indexOfNode(const QList<QQuickItem *> &nodes, const QAccessibleInterface *child)
{
    if (!child) {
        return -1;
    }
    return int(nodes.indexOf(qobject_cast<QQuickItem *>(child->object())));
}

QAccessibleInterface *topNodeAt(const QList<QQuickItem *> &nodes, int x, int y)
{
    // Backwards, so that where nodes 0 and 1 overlap, 1 is returned.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(nodes.at(i));
        if (node && node->rect().contains(x, y)) {
            return node;
        }
    }
    return nullptr;
}

} // namespace norvi::access

#pragma once

#include <QAccessibleInterface>
#include <QList>
#include <QQuickItem>

// Walking a Qt Quick scene the way the program's own accessibility nodes list it.
namespace norvi::access {

// Qt Quick gives an item a node only once it has an accessible role, and then answers for it.
bool hasNode(QQuickItem *item);

// The shown items under `item` that have a node, not looking below them. With `modal`, also the
// last shown item that declares `accessibleModal: true`, which hides everything else while up.
void collectShown(QQuickItem *item, QList<QQuickItem *> *nodes, QQuickItem **modal);

// A node's children when they are these items, in this order (the last one is drawn on top):
// the child at an index, the index of a child, and the child under a point.
QAccessibleInterface *nodeAt(const QList<QQuickItem *> &nodes, int index);
int indexOfNode(const QList<QQuickItem *> &nodes, const QAccessibleInterface *child);
QAccessibleInterface *topNodeAt(const QList<QQuickItem *> &nodes, int x, int y);

} // namespace norvi::access

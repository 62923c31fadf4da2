#pragma once

#include <QList>
#include <QQuickItem>

// Walking a Qt Quick scene the way the program's own accessibility nodes list it.
namespace norvi::access {

// Qt Quick gives an item a node only once it has an accessible role, and then answers for it.
bool hasNode(QQuickItem *item);

// The shown items under `item` that have a node, not looking below them. With `modal`, also the
// last shown item that declares `accessibleModal: true`, which hides everything else while up.
void collectShown(QQuickItem *item, QList<QQuickItem *> *nodes, QQuickItem **modal);

} // namespace norvi::access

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

} // namespace norvi::access

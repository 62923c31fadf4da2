#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QtQuickTest/quicktest.h>

// Finding, clicking and typing into the items of a Qt Quick scene in UI tests.
namespace norvi::testing {

// Every item below `root` (itself included) with that object name, in tree order.
inline QList<QQuickItem *> findItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root) {
        return found;
    }
    if (root->objectName() == name) {
        found.append(root);
    }
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        found += findItems(child, name);
    }
    return found;
}

inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    const auto found = findItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The item and all its ancestors are visible and not faded out.
inline bool shown(QQuickItem *item)
{
    if (!item) {
        return false;
    }
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() == 0) {
            return false;
        }
    }
    return true;
}

// QTest types whole texts only into widgets.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

// Clicks where the item is drawn. Positioners and layouts place their children when the window
// polishes before its next frame, and a window just shown may not have drawn one yet (on Wayland
// the compositor paces the frames): until then the item still sits where it was made, so the
// click waits for that pass as a user waits to see the item.
inline void clickOn(QQuickWindow &window, QQuickItem *item)
{
    QQuickTest::qWaitForPolish(&window);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// True once the window shows the same picture twice, some frames apart: fades, slides and
// layout passes have ended. Animations run on real time, so this is what a test awaits before
// it looks at the pixels or clicks where a moving item will come to rest.
inline bool waitUntilStill(QQuickWindow &window, int timeoutMs = 3000)
{
    QImage last = window.grabWindow();
    QElapsedTimer sinceLast;
    sinceLast.start();
    return QTest::qWaitFor(
        [&] {
            // Two grabs in one pass of the event loop would show the same frame even mid-fade.
            if (sinceLast.elapsed() < 50)
                return false;
            QImage now = window.grabWindow();
            sinceLast.restart();
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        timeoutMs);
}

// The window once it is still, into NORVI_SCREENSHOT_DIR when that is set. A view that never
// stops moving (a busy indicator) is taken as it is after the wait.
inline void saveScreenshot(QQuickWindow &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("NORVI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    if (!waitUntilStill(window))
        qWarning("screenshot %s: the window was still changing", qPrintable(name));
    QDir().mkpath(dir);
    window.grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace norvi::testing

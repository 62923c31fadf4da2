#pragma once

#include "support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QTest>

#include <memory>

namespace norvi::testing {

// A window showing a scene made from QML text whose root has a `stack` property (a StackView),
// for tests that push pages on it and drive them as a user would.
struct PageStackHarness
{
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    // The QML's errors; empty when the scene was made.
    QString errors;

    PageStackHarness(const char *qml, QSize size)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        errors = component.errorString();
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(size);
        }
        window.resize(size);
        window.show();
    }

    QQuickItem *stack() const { return qvariant_cast<QQuickItem *>(root->property("stack")); }
    // The stack takes no input while a page slides in or out.
    bool settled() const { return !stack()->property("busy").toBool(); }
    int depth() const { return stack()->property("depth").toInt(); }
    QQuickItem *current() const { return qvariant_cast<QQuickItem *>(stack()->property("currentItem")); }
    QQuickItem *find(const QString &name) const { return findItem(root.get(), name); }
    // Only what is on the page on top.
    QQuickItem *onTop(const QString &name) const { return findItem(current(), name); }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(settled());
        clickOn(window, item);
    }
    void screenshot(const QString &name)
    {
        if (qEnvironmentVariableIsEmpty("NORVI_SCREENSHOT_DIR"))
            return;
        // The page stack's transitions end first; saveScreenshot then waits for a still window.
        QTRY_VERIFY(settled());
        saveScreenshot(window, name);
    }
};

// The current test function and data row, for screenshot names.
inline QString screenshotTag()
{
    return QString::fromLatin1(QTest::currentTestFunction()) + u'_' +
           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
}

} // namespace norvi::testing

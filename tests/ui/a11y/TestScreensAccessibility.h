#pragma once

#include "AppHarness.h"

#include <QAccessible>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The real program against the reference service, walked through as a screen reader user would:
// every screen's roles and names in both languages, the flow driven through the press actions and
// the keyboard only, and only the page on top in reach. The steps build on each other in order.
class TestScreensAccessibility : public QObject
{
    Q_OBJECT

public:
    // A node every screen reader user must find: its role and its name in each language. An
    // empty name in both languages is filled in from the screen's model at check time.
    struct Node
    {
        QAccessible::Role role;
        QString ru;
        QString en;
    };

private Q_SLOTS:
    void initTestCase();
    void welcomeIsReadable();
    void pushedPageHidesThePageBelow();
    void createAccountWithoutPointer();
    void recoveryKeyWithoutPointer();
    void shellTabsByPressAndKeys();
    void approvalIsReadableAndKeyboardDriven();
    void blockThroughPressActions();
    void cleanupTestCase();

private:
    // Checks in both languages that each node is within reach; fails with what was there instead.
    bool expectReachable(const std::vector<Node> &nodes, const char *screen);
    bool reachableNow(QAccessible::Role role, const QString &name) const;
    QAccessibleInterface *node(QAccessible::Role role, const QString &name) const;
    // The reachable nodes that say they have the focus: one at most, the control the keyboard is on.
    QList<QAccessibleInterface *> focusedNodes() const;
    // Tab until the keyboard is on the node of that name; false when a whole round misses it.
    bool tabTo(const QString &name);
    QString signinStatus(const QString &requestId);
    // A web sign-in made as a browser makes it: the request id and the number it shows.
    std::pair<QString, int> webSignin(const QString &client);

    std::unique_ptr<norvi::test::AppHarness> m_app;
};

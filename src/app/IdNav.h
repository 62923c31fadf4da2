#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The tabs of the shell and the current one. One instance lives for the whole process, so a
// sign-out and a new sign-in bring the user back to the tab that was open.
//
// A tab is one value of Tab and its row in IdNav.cpp (label, icon, page); the shell and its bars
// read `tabs`, so nothing else changes for a new tab. A page pushed over the shell is a signal of
// SubPages instead.
class IdNav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QString tabName READ tabName NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabNames READ tabNames CONSTANT)
    // One map per tab in the order of the navigation: tab (a Tab), name (the tab's name in
    // openTab and object names), label (in the language of the moment: read it again when the
    // language changes), icon (a Material icon name), page (the URL of its QML page, which
    // takes the shell's `session` and `pages`) and services (the names of IdApp's properties the
    // page takes as well, such as "settings").
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)

public:
    // The tabs in the order the navigation shows them.
    enum Tab
    {
        Overview,
        Protection,
        Aliases,
        Account,
    };
    Q_ENUM(Tab)
    static constexpr int kTabCount = Account + 1;

    // No default argument: QML then reaches the one instance through create().
    explicit IdNav(QObject *parent);

    static IdNav &instance();
    static IdNav *create(QQmlEngine *, QJSEngine *);

    int tab() const { return m_tab; }
    QString tabName() const { return nameOf(m_tab); }
    static QStringList tabNames();
    // The name of a tab: its value in lower case ("overview"); empty outside the tabs.
    static QString nameOf(int tab);
    static QVariantList tabs();

    // Listeners hear only of a real change; an index outside the tabs is ignored.
    Q_INVOKABLE void open(int tab);
    Q_INVOKABLE void openByName(const QString &name);

Q_SIGNALS:
    void tabChanged();

private:
    int m_tab = Overview;
};

using IdTab = IdNav::Tab;

} // namespace norvi

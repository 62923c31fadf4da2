#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The current tab of the shell. One instance lives for the whole process, so a sign-out and a
// new sign-in bring the user back to the tab that was open.
class IdNav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QString tabName READ tabName NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabNames READ tabNames CONSTANT)

public:
    // The tabs in the order the navigation shows them.
    enum Tab
    {
        overview,
        protection,
        aliases,
        account,
    };
    Q_ENUM(Tab)
    static constexpr int kTabCount = 4;

    // No default argument: QML then reaches the one instance through create().
    explicit IdNav(QObject *parent);

    static IdNav &instance();
    static IdNav *create(QQmlEngine *, QJSEngine *);

    int tab() const { return m_tab; }
    QString tabName() const { return nameOf(m_tab); }
    static QStringList tabNames();
    static QString nameOf(int tab);

    // Listeners hear only of a real change; an index outside the tabs is ignored.
    Q_INVOKABLE void open(int tab);
    Q_INVOKABLE void openByName(const QString &name);

Q_SIGNALS:
    void tabChanged();

private:
    int m_tab = overview;
};

using IdTab = IdNav::Tab;

} // namespace norvi

#include "IdNav.h"

#include <QQmlEngine>

namespace norvi {

IdNav::IdNav(QObject *parent)
    : QObject(parent)
{}

IdNav &IdNav::instance()
{
    static IdNav nav(nullptr);
    return nav;
}

IdNav *IdNav::create(QQmlEngine *, QJSEngine *)
{
    IdNav *nav = &instance();
    QQmlEngine::setObjectOwnership(nav, QQmlEngine::CppOwnership);
    return nav;
}

QStringList IdNav::tabNames()
{
    return {QStringLiteral("overview"), QStringLiteral("protection"), QStringLiteral("aliases"),
            QStringLiteral("account")};
}

QString IdNav::nameOf(int tab)
{
    return tab >= 0 && tab < kTabCount ? tabNames().at(tab) : QString();
}

void IdNav::open(int tab)
{
    if (tab < 0 || tab >= kTabCount || tab == m_tab) {
        return;
    }
    m_tab = tab;
    Q_EMIT tabChanged();
}

void IdNav::openByName(const QString &name)
{
    open(int(tabNames().indexOf(name)));
}

} // namespace norvi

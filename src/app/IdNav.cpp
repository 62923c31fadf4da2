/*
 * Holds the shell's navigation as one compile-time table plus the index of the open tab. The lists
 * for QML are built from the table on each call, while the current index lives in the single
 * instance and changes only in open(), where openByName() ends too. A number serves both as a Tab
 * value and as a row's position, so static_asserts tie the table to the enum.
 */
#include "IdNav.h"

#include "l10n/Tr.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>

#include <array>

namespace norvi {

namespace {

struct TabRow
{
    IdNav::Tab tab;
    const char *ru;
    const char *en;
    const char *icon;
    // The page's file in its feature's QML module.
    const char *page;
    // The properties of IdApp the page takes besides session and pages, comma-separated.
    const char *services = "";
};

// The navigation, in the order of IdNav::Tab.
constexpr std::array kTabs{
    TabRow{IdNav::Overview, "Обзор", "Overview", "radio_button_checked_rounded", "Norvi/Hub/HubPage.qml"},
    TabRow{IdNav::Protection, "Защита", "Protection", "shield_outlined",
           "Norvi/Protection/ProtectionPage.qml"},
    TabRow{IdNav::Aliases, "Псевдонимы", "Aliases", "alternate_email_rounded",
           "Norvi/Aliases/AliasesPage.qml"},
    TabRow{IdNav::Account, "Аккаунт", "Account", "person_outlined", "Norvi/Account/AccountPage.qml",
           "settings,background"},
};
static_assert(kTabs.size() == IdNav::kTabCount, "one row per tab");

// openByName() uses a row's position as the tab number, so row i must hold the Tab whose value is
// i; with two rows swapped it would open the wrong one.
constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (kTabs[i].tab != int(i)) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInOrder(), "the rows follow IdNav::Tab");

} // namespace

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
    // The engine would otherwise own the object and delete it at its own teardown, but this one is
    // a static that never came from new.
    QQmlEngine::setObjectOwnership(nav, QQmlEngine::CppOwnership);
    return nav;
}

QStringList IdNav::tabNames()
{
    QStringList names;
    for (const TabRow &row : kTabs) {
        names.append(nameOf(row.tab));
    }
    return names;
}

QString IdNav::nameOf(int tab)
{
    if (tab < 0 || tab >= kTabCount) {
        return {};
    }
    // The name comes from the enumerator's own spelling with only the first letter lowered, so
    // renaming an enumerator also changes the name that openByName() accepts.
    const QString key = QLatin1String(QMetaEnum::fromType<Tab>().valueToKey(tab));
    return key.left(1).toLower() + key.mid(1);
}

QVariantList IdNav::tabs()
{
    QVariantList list;
    for (const TabRow &row : kTabs) {
        // SkipEmptyParts turns the default empty services into an empty list rather than a list of
        // one empty name; "settings,background" gives two entries.
        list.append(QVariantMap{
            {QStringLiteral("tab"), int(row.tab)},
            {QStringLiteral("name"), nameOf(row.tab)},
            {QStringLiteral("label"), norvi::tr(QString::fromUtf8(row.ru), QString::fromUtf8(row.en))},
            {QStringLiteral("icon"), QString::fromLatin1(row.icon)},
            {QStringLiteral("page"), QUrl(QStringLiteral("qrc:/qt/qml/") + QLatin1String(row.page))},
            {QStringLiteral("services"), QString::fromLatin1(row.services).split(u',', Qt::SkipEmptyParts)},
        });
    }
    return list;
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
    // An unknown name gives -1 from indexOf, which open() ignores, so the current tab stays.
    open(int(tabNames().indexOf(name)));
}

} // namespace norvi

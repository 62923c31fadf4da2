#pragma once

#include "AppRoot.h"
#include "system/AppLink.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The link the program was last opened with, kept until a view can act on it: a link may arrive
// before the window, the session or its home view exist. Only the newest link is kept. QML
// reaches the one instance as the singleton IdLinks and asks it again whenever its home changes.
//
// A link never throws away what the user is doing: while pages are pushed over the welcome
// screen (a sign-in waiting for approval, a recovery key half typed) a pairing link waits, and
// opens once the user is back on the welcome screen.
class LinkInbox : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(IdLinks)
    QML_SINGLETON
    Q_PROPERTY(norvi::LinkInbox::Pending pending READ pending NOTIFY pendingChanged)

public:
    enum class Pending
    {
        None,
        // This computer is not in an account: open pairing with the link's code.
        Pairing,
        // This computer is in an account already; the window says so instead.
        AlreadyEnrolled,
        // A pairing link that waits for the pages over the welcome screen to close.
        Waiting
    };
    Q_ENUM(Pending)

    // Like AppRoot: no default argument, so QML takes the one instance through create().
    explicit LinkInbox(QObject *parent);
    ~LinkInbox() override;

    static LinkInbox *instance();
    static void setInstance(LinkInbox *inbox);
    static LinkInbox *create(QQmlEngine *, QJSEngine *);

    // The root whose home view decides what a link does; without one every link waits.
    void setRoot(AppRoot *root);
    // The window's page stack (its "depth" counts the home view as one); while it holds more,
    // a pairing link waits. Null, or a stack that is gone, holds nothing.
    Q_INVOKABLE void watchPages(QObject *stack);
    void open(const AppLink &link);

    // What a view should do now. A link waits while the session is still loading or failed.
    Pending pending() const;

    // The pairing code to fill in; the link is done with. Empty unless pending() is Pairing.
    Q_INVOKABLE QString takePairingCode();
    // The sentence that says this computer is in an account already; the link is done with.
    Q_INVOKABLE QString takeNotice();
    // The sentence that says a link waits until the user is back on the welcome screen; once per
    // link, empty after. The link stays.
    Q_INVOKABLE QString takeWaitingNotice();

Q_SIGNALS:
    void pendingChanged();

private Q_SLOTS:
    void update();

private:
    bool pagesOpen() const;

    QPointer<AppRoot> m_root;
    QPointer<QObject> m_pages;
    bool m_waitingTold = false;
    std::optional<AppLink> m_link;
    Pending m_pending = Pending::None;
    QMetaObject::Connection m_homeChanged;
    QMetaObject::Connection m_depthChanged;
    QMetaObject::Connection m_pagesGone;
};

} // namespace norvi

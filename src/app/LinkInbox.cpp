/*
 * Keeps the newest link and works out what a view should do with it from the root's home view and
 * the depth of the page stack. Every change of these inputs runs update(), the one place that
 * derives the answer and signals it. A view reacts to pendingChanged by calling the take method
 * for that answer; two of them use the link up, while the waiting notice leaves it in place.
 */
#include "LinkInbox.h"

#include "AppLog.h"
#include "l10n/Tr.h"

#include <QQmlEngine>

namespace norvi {

namespace {
// Becomes null by itself when the inbox is destroyed, so instance() cannot return a dangling
// pointer.
QPointer<LinkInbox> s_instance;
} // namespace

LinkInbox::LinkInbox(QObject *parent)
    : QObject(parent)
{}

LinkInbox::~LinkInbox() = default;

LinkInbox *LinkInbox::instance()
{
    return s_instance;
}

void LinkInbox::setInstance(LinkInbox *inbox)
{
    s_instance = inbox;
}

LinkInbox *LinkInbox::create(QQmlEngine *, QJSEngine *)
{
    if (!s_instance) {
        qCCritical(lcApp) << "a view asked for the links before start-up made them";
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(s_instance, QQmlEngine::CppOwnership);
    return s_instance;
}

void LinkInbox::setRoot(AppRoot *root)
{
    disconnect(m_homeChanged);
    m_root = root;
    if (m_root)
        m_homeChanged = connect(m_root, &AppRoot::homeChanged, this, &LinkInbox::update);
    update();
}

void LinkInbox::watchPages(QObject *stack)
{
    disconnect(m_depthChanged);
    disconnect(m_pagesGone);
    m_pages = stack;
    if (stack) {
        // The stack is known only as a QObject, so the signal is looked up by name at run time; a
        // failed lookup gives an invalid connection, which is tested below.
        m_depthChanged = connect(stack, SIGNAL(depthChanged()), this, SLOT(update()));
        if (!m_depthChanged)
            qCWarning(lcApp) << "the page stack given to the links has no depth to watch";
        // A stack that dies may never report a lower depth. Without this update() a link held as
        // Waiting would not move on to Pairing.
        m_pagesGone = connect(stack, &QObject::destroyed, this, [this] {
            m_pages = nullptr;
            update();
        });
    }
    update();
}

bool LinkInbox::pagesOpen() const
{
    // The home view counts as one, so depth 1 means no page is pushed and depth 2 is the first
    // page over it. An object without the property reads as 0, which also means none.
    return m_pages && m_pages->property("depth").toInt() > 1;
}

void LinkInbox::open(const AppLink &link)
{
    m_link = link;
    m_waitingTold = false;
    // Even when the answer stays the same: the view acts on every new link, not just the first.
    m_pending = Pending::None;
    update();
}

LinkInbox::Pending LinkInbox::pending() const
{
    return m_pending;
}

void LinkInbox::update()
{
    // None stands when there is no link or no root, and for the home views that cannot decide yet.
    // The link is kept in those cases, so a later homeChanged can still give it an answer.
    Pending now = Pending::None;
    if (m_link && m_root) {
        switch (m_root->home()) {
        case AppRoot::Home::Welcome:
            now = pagesOpen() ? Pending::Waiting : Pending::Pairing;
            break;
        case AppRoot::Home::Shell:
        case AppRoot::Home::RecoveryKey:
        case AppRoot::Home::KeyUnavailable:
        case AppRoot::Home::OtherService:
            now = Pending::AlreadyEnrolled;
            break;
        case AppRoot::Home::Splash:
        case AppRoot::Home::Failed:
        case AppRoot::Home::ServerRefused:
            break;
        }
    }
    if (now != m_pending) {
        m_pending = now;
        Q_EMIT pendingChanged();
    }
}

QString LinkInbox::takePairingCode()
{
    if (m_pending != Pending::Pairing)
        return {};
    // The code is copied out first because reset() destroys the link; update() then brings the
    // answer back to None.
    const QString code = m_link->code;
    m_link.reset();
    update();
    return code;
}

QString LinkInbox::takeWaitingNotice()
{
    if (m_pending != Pending::Waiting || m_waitingTold)
        return {};
    m_waitingTold = true;
    return norvi::tr(QStringLiteral("Ссылка на добавление устройства откроется, когда вы вернётесь на "
                                    "первый экран."),
                     QStringLiteral("The link to add this device opens when you are back on the first "
                                    "screen."));
}

QString LinkInbox::takeNotice()
{
    if (m_pending != Pending::AlreadyEnrolled)
        return {};
    m_link.reset();
    update();
    return norvi::tr(QStringLiteral("Этот компьютер уже добавлен в аккаунт"),
                     QStringLiteral("This computer is already in an account"));
}

} // namespace norvi

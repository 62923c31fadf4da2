#include "AppRoot.h"
#include "LinkInbox.h"
#include "SessionRig.h"
#include "system/AppSettings.h"

#include <QSignalSpy>

using namespace norvi;
using namespace norvi::test;

namespace {

AppLink pairing(const QString &code)
{
    return AppLink{AppLink::Kind::Pair, code};
}

// The window's page stack as the links see it: how many pages it holds, the home view counted.
class FakeStack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    int depth() const { return m_depth; }
    void setDepth(int depth)
    {
        m_depth = depth;
        Q_EMIT depthChanged();
    }

Q_SIGNALS:
    void depthChanged();

private:
    int m_depth = 1;
};

} // namespace

// A link may arrive before the window and the session; it waits until the home view is known and
// then turns into pairing (no account here yet) or a word that there is one.
class TestLinkInbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linkWaitsForTheSessionThenOpensPairing()
    {
        SessionRig rig;
        AppRoot root(nullptr);
        root.setSession(rig.session.get());
        LinkInbox inbox(nullptr);
        QSignalSpy pending(&inbox, &LinkInbox::pendingChanged);

        inbox.open(pairing(QStringLiteral("ABCD-EFGH")));
        QCOMPARE(inbox.pending(), LinkInbox::Pending::None);
        inbox.setRoot(&root);
        // Still loading: neither pairing nor a notice would be right yet.
        QCOMPARE(inbox.pending(), LinkInbox::Pending::None);
        QCOMPARE(inbox.takePairingCode(), QString());

        auto loaded = start(root.initSession());
        QVERIFY(loaded->settle());
        QCOMPARE(root.home(), AppRoot::Home::Welcome);
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Pairing);
        QCOMPARE(pending.count(), 1);
        QCOMPARE(inbox.takeNotice(), QString());
        QCOMPARE(inbox.takePairingCode(), QStringLiteral("ABCD-EFGH"));
        // Taken once: a view built again later does not open it a second time.
        QCOMPARE(inbox.pending(), LinkInbox::Pending::None);
        QCOMPARE(inbox.takePairingCode(), QString());

        // Each new link is news, even one like the last; the newest code wins.
        inbox.open(pairing(QStringLiteral("AAAA-AAAA")));
        inbox.open(pairing(QStringLiteral("BBBB-BBBB")));
        QCOMPARE(pending.count(), 4);
        QCOMPARE(inbox.takePairingCode(), QStringLiteral("BBBB-BBBB"));
    }

    void enrolledComputerSaysSoAndForgetsTheCode()
    {
        SessionRig rig;
        rig.storeIdentity();
        AppRoot root(nullptr);
        root.setSession(rig.session.get());
        QVERIFY(start(root.initSession())->settle());
        QCOMPARE(root.home(), AppRoot::Home::Shell);

        LinkInbox inbox(nullptr);
        inbox.setRoot(&root);
        inbox.open(pairing(QStringLiteral("ABCD-EFGH")));
        QCOMPARE(inbox.pending(), LinkInbox::Pending::AlreadyEnrolled);
        QCOMPARE(inbox.takePairingCode(), QString());

        const QString language = AppSettings::instance().locale();
        AppSettings::instance().setLocale(QStringLiteral("en"));
        QCOMPARE(inbox.takeNotice(), QStringLiteral("This computer is already in an account"));
        AppSettings::instance().setLocale(language);
        QCOMPARE(inbox.pending(), LinkInbox::Pending::None);
        QCOMPARE(inbox.takeNotice(), QString());
    }

    // Pages over the welcome screen are a flow in progress: a link waits, says so once, and opens
    // when the user is back on the welcome screen. A stack that goes holds nothing any more.
    void linkWaitsWhilePagesAreOpen()
    {
        SessionRig rig;
        AppRoot root(nullptr);
        root.setSession(rig.session.get());
        QVERIFY(start(root.initSession())->settle());
        QCOMPARE(root.home(), AppRoot::Home::Welcome);
        const QString language = AppSettings::instance().locale();
        AppSettings::instance().setLocale(QStringLiteral("en"));

        LinkInbox inbox(nullptr);
        inbox.setRoot(&root);
        auto stack = std::make_unique<FakeStack>();
        inbox.watchPages(stack.get());
        stack->setDepth(3);
        inbox.open(pairing(QStringLiteral("ABCD-EFGH")));
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Waiting);
        QCOMPARE(inbox.takePairingCode(), QString());
        QCOMPARE(inbox.takeWaitingNotice(),
                 QStringLiteral("The link to add this device opens when you are back on the first screen."));
        QCOMPARE(inbox.takeWaitingNotice(), QString());
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Waiting);

        // One page closed, another still open: it waits on.
        stack->setDepth(2);
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Waiting);
        // A newer link while waiting is told of again.
        inbox.open(pairing(QStringLiteral("BBBB-BBBB")));
        QVERIFY(!inbox.takeWaitingNotice().isEmpty());

        QSignalSpy pending(&inbox, &LinkInbox::pendingChanged);
        stack->setDepth(1);
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Pairing);
        QCOMPARE(pending.count(), 1);
        QCOMPARE(inbox.takeWaitingNotice(), QString());
        QCOMPARE(inbox.takePairingCode(), QStringLiteral("BBBB-BBBB"));

        stack->setDepth(2);
        inbox.open(pairing(QStringLiteral("CCCC-CCCC")));
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Waiting);
        stack.reset();
        QCOMPARE(inbox.pending(), LinkInbox::Pending::Pairing);
        AppSettings::instance().setLocale(language);
    }
};

QTEST_GUILESS_MAIN(TestLinkInbox)
#include "TestLinkInbox.moc"

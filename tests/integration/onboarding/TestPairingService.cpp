#include "ServiceRig.h"
#include "kit/ClipboardReader.h"
#include "pairing/PairingCode.h"
#include "pairing/PairingViewModel.h"

using namespace norvi;
using namespace norvi::test;

using Phase = PairingViewModel::Phase;

namespace {

class FixedClipboard final : public ClipboardReader
{
public:
    QString content;
    QString text() const override { return content; }
};

// The pairing page over a signed-out session of the reference service, and an account "vera"
// whose web account shows codes.
struct Page
{
    ServiceRig rig;
    FixedClipboard clipboard;
    std::unique_ptr<PairingViewModel> model;
    QString why;

    bool start()
    {
        if (!rig.started) {
            why = rig.server.failure();
            return false;
        }
        if (rig.createAccount(QStringLiteral("vera")).is_null()) {
            why = QStringLiteral("no account made");
            return false;
        }
        auto init = norvi::test::start(rig.session->init());
        if (!init->settle() || rig.session->status() != SessionStatus::signedOut) {
            why = QStringLiteral("the session did not start signed out: ") + init->detail();
            return false;
        }
        model = std::make_unique<PairingViewModel>();
        model->setSession(rig.session.get());
        model->setClipboard(&clipboard);
        return true;
    }
    // "Add device" in the web account: the code and the link it shows.
    Json showCode() { return rig.server.control("POST", QStringLiteral("/accounts/vera/pairing")); }
    // Submits and waits until the claim has ended; false when none was made or it did not end.
    bool submit()
    {
        model->submit();
        return QTest::qWaitFor([this] { return !model->busy(); }, 15000) && model->phase() != Phase::Entering;
    }
};

} // namespace

// The pairing page against the reference service over real sockets: a code typed or pasted lets
// this device in; each refusal reads as the page says.
class TestPairingService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void joins_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typed in lower case") << "typed";
        QTest::newRow("pasted code") << "pasted code";
        QTest::newRow("pasted link") << "pasted link";
    }
    void joins()
    {
        QFETCH(QString, how);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        const Json shown = page.showCode();
        const QString code = QString::fromStdString(shown.value("code", std::string()));
        QVERIFY(pairingCodeRe().match(code).hasMatch());

        if (how == QLatin1String("typed")) {
            page.model->setCodeText(formatPairingCode(code).toLower());
        } else {
            page.clipboard.content =
                how == QLatin1String("pasted link")
                    ? QString::fromStdString(shown.value("link", std::string()))
                    : QStringLiteral("  ") + formatPairingCode(code) + QStringLiteral("\n");
            page.model->paste();
            QCOMPARE(page.model->codeText(), formatPairingCode(code));
            // Paste never submits.
            QCOMPARE(page.model->phase(), Phase::Entering);
        }
        QVERIFY(page.model->complete());
        QVERIFY(page.submit());
        QVERIFY2(page.model->error().isEmpty(), qPrintable(page.model->error()));
        QCOMPARE(page.model->phase(), Phase::Joined);
        QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
        QCOMPARE(page.rig.session->me()->handle, QStringLiteral("vera"));
        QVERIFY(page.rig.deviceStore->content);
    }

    // A refused claim: the page's own text for a spent or unknown code, the shared table for the
    // rest. The code stays in the field and the page can try again.
    void refused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        const QString expired = QStringLiteral(
            "The code is wrong or has expired. It lasts five minutes — show a new one in the web account.");
        QTest::newRow("unknown code") << "unknown" << expired;
        QTest::newRow("after five minutes") << "late" << expired;
        QTest::newRow("rate limited") << "rate limited"
                                      << "Too many attempts. Wait a little and try again.";
        QTest::newRow("no connection") << "offline"
                                       << "No connection to the server. Check your internet and try again.";
        QTest::newRow("unknown service code") << "maintenance"
                                              << "Something went wrong. Please try again.";
        // The keyring is locked: the code is not spent, and the page says what to do.
        QTest::newRow("key cannot be kept")
            << "storage"
            << "This computer cannot keep its key safe right now. Unlock the keyring and try again.";
    }
    void refused()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        QString code = QString::fromStdString(page.showCode().value("code", std::string()));
        if (how == QLatin1String("unknown")) {
            code =
                code == QLatin1String("ZZZZZZZZ") ? QStringLiteral("YYYYYYYY") : QStringLiteral("ZZZZZZZZ");
        } else if (how == QLatin1String("late")) {
            QVERIFY(page.rig.server.advance(301));
        } else if (how == QLatin1String("rate limited")) {
            QVERIFY(!page.rig.server
                         .control("POST", QStringLiteral("/faults"),
                                  Json{{"status", 429}, {"code", "RATE_LIMITED"}, {"path", "/pairing"}})
                         .is_null());
        } else if (how == QLatin1String("maintenance")) {
            QVERIFY(!page.rig.server
                         .control("POST", QStringLiteral("/faults"),
                                  Json{{"status", 503}, {"code", "MAINTENANCE"}, {"path", "/pairing"}})
                         .is_null());
        } else if (how == QLatin1String("offline")) {
            page.rig.server.stop();
        } else if (how == QLatin1String("storage")) {
            page.rig.deviceStore->failProbe = true;
        }
        page.model->setCodeText(formatPairingCode(code));
        QVERIFY(page.submit());
        QCOMPARE(page.model->phase(), Phase::Failed);
        QCOMPARE(page.model->error(), error);
        QCOMPARE(page.model->codeText(), formatPairingCode(code));
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!page.rig.deviceStore->content);

        if (how == QLatin1String("storage")) {
            // Once the keyring is open the same code still works.
            page.rig.deviceStore->failProbe = false;
            QVERIFY(page.submit());
            QCOMPARE(page.model->phase(), Phase::Joined);
            QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
        }
    }

    // A code from a link joins only after the service named its account and the user said it is
    // theirs; looking it up spends nothing. Saying it is not theirs drops the code.
    void linkCodeIsConfirmedFirst_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::newRow("the user's account") << true;
        QTest::newRow("someone else's account") << false;
    }
    void linkCodeIsConfirmedFirst()
    {
        QFETCH(bool, mine);
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        const QString code = QString::fromStdString(page.showCode().value("code", std::string()));
        page.model->fillFromLink(code);
        QCOMPARE(page.model->codeText(), formatPairingCode(code));
        QVERIFY(page.model->fromLink());
        QCOMPARE(page.model->linkNotice(),
                 QStringLiteral("This code came from a link. Check that it is your account."));
        QCOMPARE(page.model->phase(), Phase::Entering);
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QCOMPARE(page.model->linkNotice(),
                 QStringLiteral("Этот код пришёл по ссылке. Проверьте, что это ваш аккаунт."));
        AppSettings::instance().setLocale(QStringLiteral("en"));

        page.model->submit();
        QCOMPARE(page.model->phase(), Phase::LookingUp);
        QVERIFY(page.model->busy());
        QTRY_COMPARE_WITH_TIMEOUT(page.model->phase(), Phase::Confirming, 15000);
        QCOMPARE(page.model->accountHandle(), QStringLiteral("vera"));
        QCOMPARE(page.model->accountName(), QStringLiteral("Vera"));
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        // Nothing but the confirmation claims it now: Enter in the field does nothing more.
        page.model->submit();
        QCOMPARE(page.model->phase(), Phase::Confirming);

        if (mine) {
            page.model->confirm();
            QTRY_VERIFY_WITH_TIMEOUT(!page.model->busy(), 15000);
            QVERIFY2(page.model->error().isEmpty(), qPrintable(page.model->error()));
            QCOMPARE(page.model->phase(), Phase::Joined);
            QCOMPARE(page.rig.session->status(), SessionStatus::signedIn);
            QCOMPARE(page.rig.session->me()->handle, QStringLiteral("vera"));
            return;
        }
        page.model->reject();
        QCOMPARE(page.model->phase(), Phase::Entering);
        QCOMPARE(page.model->codeText(), QString());
        QVERIFY(!page.model->fromLink());
        QCOMPARE(page.model->accountHandle(), QString());
        page.model->confirm();
        QCOMPARE(page.model->phase(), Phase::Entering);
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
        QVERIFY(!page.rig.deviceStore->content);
        // The code was only looked at: typed by its owner, it still joins in one step.
        page.model->setCodeText(formatPairingCode(code));
        QVERIFY(!page.model->fromLink());
        QVERIFY(page.submit());
        QCOMPARE(page.model->phase(), Phase::Joined);
    }

    // The mark follows the code: a code typed over the link's is the user's own and is claimed
    // at once; the link's code typed back in is marked again.
    void typedOverALinkIsTyped()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        const QString code = QString::fromStdString(page.showCode().value("code", std::string()));
        page.model->fillFromLink(QStringLiteral("norviid://pair?code=") + code);
        QVERIFY(page.model->fromLink());
        page.model->setCodeText(formatPairingCode(code).left(8));
        QVERIFY(!page.model->fromLink());
        QCOMPARE(page.model->linkNotice(), QString());
        page.model->setCodeText(formatPairingCode(code).toLower());
        QVERIFY(page.model->fromLink());
        // Pasted, the same code is still the link's.
        page.clipboard.content = code;
        page.model->paste();
        QVERIFY(page.model->fromLink());
        const QString other = code.left(7) + QChar(code.at(7) == u'2' ? u'3' : u'2');
        page.model->setCodeText(formatPairingCode(other));
        QVERIFY(!page.model->fromLink());
        page.model->setCodeText(formatPairingCode(code));
        page.model->fillFromLink(QStringLiteral("not a code"));
        QVERIFY(page.model->fromLink());
    }

    // A code from a link that the service does not know reads as a typed one would; the code
    // stays, and the look-up can be tried again.
    void linkCodeRefused()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        const QString code = QString::fromStdString(page.showCode().value("code", std::string()));
        const QString unknown =
            code == QLatin1String("ZZZZZZZZ") ? QStringLiteral("YYYYYYYY") : QStringLiteral("ZZZZZZZZ");
        page.model->fillFromLink(unknown);
        QVERIFY(page.submit());
        QCOMPARE(page.model->phase(), Phase::Failed);
        QCOMPARE(page.model->error(),
                 QStringLiteral("The code is wrong or has expired. It lasts five minutes — show a new one "
                                "in the web account."));
        QCOMPARE(page.model->accountHandle(), QString());
        QVERIFY(page.model->fromLink());

        page.rig.server.stop();
        QVERIFY(page.submit());
        QCOMPARE(page.model->phase(), Phase::Failed);
        QCOMPARE(page.model->error(),
                 QStringLiteral("No connection to the server. Check your internet and try again."));
        QCOMPARE(page.rig.session->status(), SessionStatus::signedOut);
    }

    // Only a whole code is sent, and only one claim runs at a time.
    void submitRules()
    {
        Page page;
        QVERIFY2(page.start(), qPrintable(page.why));
        const QString code = QString::fromStdString(page.showCode().value("code", std::string()));
        page.model->setCodeText(formatPairingCode(code.left(7)));
        QVERIFY(!page.model->complete());
        page.model->submit();
        QCOMPARE(page.model->phase(), Phase::Entering);

        page.model->setCodeText(formatPairingCode(code));
        QVERIFY(page.model->complete());
        page.model->submit();
        QVERIFY(page.model->busy());
        // A second press while the first claim runs is ignored; were it sent, the spent code would
        // come back refused.
        page.model->submit();
        page.model->paste();
        QTRY_VERIFY_WITH_TIMEOUT(!page.model->busy(), 15000);
        QCOMPARE(page.model->phase(), Phase::Joined);
        QVERIFY(page.model->error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPairingService)
#include "TestPairingService.moc"

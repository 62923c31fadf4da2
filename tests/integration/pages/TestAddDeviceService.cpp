#include "AddDeviceViewModel.h"
#include "PagesStage.h"

#include "system/AppSettings.h"

#include <QProcess>
#include <QRegularExpression>

using namespace norvi;
using namespace norvi::test;

namespace {

using Phase = AddDeviceViewModel::Phase;
using Verdict = UserVerifier::Result;

// norvi-devctl playing the other device: it enters the code the page shows.
struct ToolRun
{
    int exitCode = -1;
    QString out;
};
ToolRun claimWithDevctl(PagesStage &stage, const QString &typed, const QString &name)
{
    QProcess process;
    process.start(QStringLiteral(NORVI_DEVCTL_BIN),
                  {QStringLiteral("--server"), stage.rig.server.url().toString(QUrl::StripTrailingSlash),
                   QStringLiteral("claim-pairing"), QStringLiteral("--code"), typed, QStringLiteral("--name"),
                   name, QStringLiteral("--platform"), QStringLiteral("android")});
    if (!process.waitForFinished(20000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class TestAddDeviceService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void codeShownClaimedAndClosed()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AddDeviceViewModel>();
        QSignalSpy closed(page.get(), &AddDeviceViewModel::closeWanted);
        QTRY_COMPARE(page->phase(), Phase::Showing);
        QCOMPARE(stage.rig.verifier.verifyCalls, 1);

        const QStringList groups = page->codeGroups();
        QCOMPARE(groups.size(), 2);
        for (const QString &group : groups)
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{4}$")).match(group).hasMatch(),
                     qPrintable(group));
        QCOMPARE(page->link(), QStringLiteral("norviid://pair?code=") + groups.join(QString()));
        // The service's clock is read from its answers to the second: a second either way.
        QVERIFY2(QStringList({"5:00", "4:59", "4:58"}).contains(page->leftText()),
                 qPrintable(page->leftText()));

        // A device that joins another way meanwhile is not the one the code was for.
        stage.control("POST", QStringLiteral("/accounts/vera/devices"), Json{{"name", "Old tablet"}});
        QTest::qWait(300);
        QCOMPARE(page->phase(), Phase::Showing);
        QVERIFY(stage.toasts().isEmpty());

        // The other device types the code as it is shown, hyphen and all.
        const ToolRun run = claimWithDevctl(stage, groups.join(QLatin1Char('-')), QStringLiteral("Pixel 8"));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("Pixel 8")), qPrintable(run.out));

        // The service's security event brings the new device: a toast, the page closes, the code goes.
        QTRY_COMPARE(page->phase(), Phase::Joined);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(stage.toasts(), QStringList{QStringLiteral("“Pixel 8” has joined your account")});
        QVERIFY(page->codeGroups().isEmpty());
        QVERIFY(page->link().isEmpty());
    }

    void codeExpiresAndANewOneIsShown()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AddDeviceViewModel>();
        QTRY_COMPARE(page->phase(), Phase::Showing);
        const QStringList first = page->codeGroups();

        // The countdown runs on the service's time, which the client knows to a second or two.
        stage.rig.advanceClient(std::chrono::seconds(295));
        QCOMPARE(page->phase(), Phase::Showing);
        QVERIFY2(QStringList({"0:07", "0:06", "0:05", "0:04", "0:03"}).contains(page->leftText()),
                 qPrintable(page->leftText()));
        stage.rig.advanceClient(std::chrono::seconds(8));
        QCOMPARE(page->phase(), Phase::Expired);
        QVERIFY(page->codeGroups().isEmpty());
        QVERIFY(page->link().isEmpty());
        QVERIFY(page->leftText().isEmpty());

        page->newCode();
        QTRY_COMPARE(page->phase(), Phase::Showing);
        QVERIFY(page->codeGroups() != first);
        QCOMPARE(stage.rig.verifier.verifyCalls, 2);
    }

    void notConfirmedOrRefusedByTheService()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        stage.rig.verifier.result = Verdict::Cancelled;
        auto page = stage.open<AddDeviceViewModel>();
        QTRY_COMPARE(page->phase(), Phase::Refused);
        QVERIFY(page->codeGroups().isEmpty());
        QCOMPARE(page->failureText(), QStringLiteral("No code is shown: you did not confirm it is you."));

        // Five codes in ten minutes are the account's share; the sixth is refused with a reason.
        stage.rig.verifier.result = Verdict::Verified;
        for (int i = 0; i < 5; ++i)
            runTask(stage.rig.session->api().issuePairingCode());
        page->newCode();
        QTRY_COMPARE(page->phase(), Phase::Failed);
        QVERIFY(!page->failureText().isEmpty());
        QVERIFY(page->codeGroups().isEmpty());
    }

    void closingThePageForgetsTheCode()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AddDeviceViewModel>();
        QTRY_COMPARE(page->phase(), Phase::Showing);
        page->detach();
        QVERIFY(page->codeGroups().isEmpty());
        QVERIFY(page->link().isEmpty());
        // Nothing the page started reaches the screen any more.
        const ToolRun run = claimWithDevctl(stage, QStringLiteral("0000-0000"), QStringLiteral("Pixel 8"));
        QCOMPARE(run.exitCode == 0, false);
        QTest::qWait(200);
        QVERIFY(stage.toasts().isEmpty());
    }
};

QTEST_MAIN(TestAddDeviceService)
#include "TestAddDeviceService.moc"

#include "RunTask.h"
#include "dialogs/Completion.h"
#include "fakes/FakeOpener.h"
#include "fakes/FakeSecretClipboard.h"
#include "fakes/ScriptedPrompter.h"
#include "helpers/ClipboardWiper.h"
#include "recoverykey/RecoveryKeyViewModel.h"
#include "recoverykey/SaveFolders.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvi;
using namespace norvi::testing;

namespace {

const QString kKey = QStringLiteral("7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D");

class TempFolders : public SaveFolders
{
public:
    QString downloadsPath;
    QString documentsPath;
    QString downloads() const override { return downloadsPath; }
    QString documents() const override { return documentsPath; }
};

// A page over a temporary downloads and documents folder, at the fixed time of a ManualClock.
struct Page
{
    QTemporaryDir root;
    QString downloads = root.filePath(QStringLiteral("Downloads"));
    QString documents = root.filePath(QStringLiteral("Documents"));
    fakes::FakeSecretClipboard clipboard;
    TempFolders folders;
    fakes::FakeOpener opener;
    ScriptedPrompter prompter;
    ManualClock clock;
    ClipboardWiper wiper{clipboard, clock};
    RecoveryKeyViewModel *model = new RecoveryKeyViewModel;
    QList<RecoverySaveMethod> reported;

    Page()
    {
        QDir().mkpath(downloads);
        QDir().mkpath(documents);
        folders.downloadsPath = downloads;
        folders.documentsPath = documents;
        model->setKey(kKey);
        model->setClipboard(&wiper);
        model->setFolders(&folders);
        model->setFileOpener(&opener);
        model->setPrompter(&prompter);
        model->setClock(&clock);
        model->setOnDone([this](RecoverySaveMethod method) -> QCoro::Task<> {
            reported.append(method);
            co_return;
        });
    }
    ~Page() { delete model; }

    QString expectedFile(const QString &folder) const
    {
        return QDir(folder).filePath(QStringLiteral("NorviID-recovery-key_2025-03-07_09-05-41.pdf"));
    }
    QStringList filesIn(const QString &folder) const { return QDir(folder).entryList(QDir::Files); }
    void savePdf()
    {
        model->savePdf();
        QTRY_VERIFY(!model->saving());
    }
    int errorToasts() const
    {
        return int(std::count_if(prompter.toasts.begin(), prompter.toasts.end(),
                                 [](const auto &t) { return t.second; }));
    }
};

} // namespace

class TestRecoveryKeyViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void startsUnconfirmedAndWritten()
    {
        Page page;
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::written);
        QVERIFY(!page.model->confirmed());
        QVERIFY(!page.model->busy());
        QVERIFY(!page.model->saving());
        QVERIFY(page.model->info().isEmpty());
        QCOMPARE(page.model->groups(), kKey.split(u'-'));
    }

    // The key ends in HJ0D: a zero among letters.
    void lastFourCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("exact") << "HJ0D" << true;
        QTest::newRow("lower case") << "hj0d" << true;
        QTest::newRow("letter O for the zero") << "hjod" << true;
        QTest::newRow("hyphen inside") << "hj-0d" << true;
        QTest::newRow("space inside") << "HJ 0D" << true;
        QTest::newRow("only three") << "j0d" << false;
        QTest::newRow("first three") << "hj0" << false;
        QTest::newRow("a fifth character") << "hj0dx" << false;
        QTest::newRow("a fifth character before") << "xhj0d" << false;
        QTest::newRow("more than five are cut to five") << "hj0d-x" << true;
        QTest::newRow("wrong character") << "hj0x" << false;
        QTest::newRow("the first four") << "7k2q" << false;
        QTest::newRow("empty") << "" << false;
    }
    void lastFourCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirmed);
        Page page;
        QSignalSpy changed(page.model, &RecoveryKeyViewModel::confirmedChanged);
        page.model->setCheckText(typed);
        QCOMPARE(page.model->confirmed(), confirmed);
        QCOMPARE(changed.count(), confirmed ? 1 : 0);
        QVERIFY(page.model->checkText().size() <= RecoveryKeyViewModel::kCheckMaxLength);

        // done goes ahead only when confirmed.
        page.model->done();
        QTRY_COMPARE(page.reported.size(), confirmed ? 1 : 0);
    }

    void copyPutsTheIssuedKeyOnTheClipboard()
    {
        Page page;
        page.model->copy();
        QCOMPARE(page.clipboard.texts, QStringList{kKey});
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::copied);
        QCOMPARE(page.model->info(),
                 QStringLiteral("The key is copied. Paste it into a password manager or write it down: it is "
                                "removed from the clipboard in 60 seconds."));
    }

    // The key leaves the clipboard a minute after the copy, or when the program ends, but only
    // while it is still there: what the user copied since stays.
    void copiedKeyLeavesTheClipboard_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("userCopies"); // empty: nothing
        QTest::addColumn<bool>("programEnds");
        QTest::addColumn<QString>("left");
        QTest::newRow("59 seconds later") << 59 << QString() << false << kKey;
        QTest::newRow("60 seconds later") << 60 << QString() << false << QString();
        QTest::newRow("the user copied something else") << 60 << "my own text" << false << "my own text";
        QTest::newRow("the program ends first") << 10 << QString() << true << QString();
        QTest::newRow("the program ends after the user copied")
            << 10 << "my own text" << true << "my own text";
    }
    void copiedKeyLeavesTheClipboard()
    {
        QFETCH(int, seconds);
        QFETCH(QString, userCopies);
        QFETCH(bool, programEnds);
        fakes::FakeSecretClipboard clipboard;
        ManualClock clock;
        auto wiper = std::make_unique<ClipboardWiper>(clipboard, clock);
        Page page;
        page.model->setClipboard(wiper.get());
        page.model->copy();
        QCOMPARE(clipboard.current, kKey);
        if (!userCopies.isEmpty())
            clipboard.current = userCopies;
        clock.advance(std::chrono::seconds(seconds));
        if (programEnds)
            wiper.reset();
        QTEST(clipboard.current, "left");
        QCOMPARE(clipboard.clears, clipboard.current.isEmpty() ? 1 : 0);
        // Nothing later takes off what the user copied after the wait.
        if (wiper) {
            clipboard.current = QStringLiteral("later");
            clock.advance(std::chrono::minutes(5));
            wiper.reset();
            QCOMPARE(clipboard.current, QStringLiteral("later"));
        }
    }

    void savePdfWritesOpensAndTells()
    {
        Page page;
        page.savePdf();
        const QString path = page.expectedFile(page.downloads);
        QCOMPARE(page.filesIn(page.downloads), QStringList{QFileInfo(path).fileName()});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QCOMPARE(QFileInfo(path).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(page.opener.files, QStringList{path});
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::file);
        QCOMPARE(page.model->info(), QStringLiteral("PDF saved: ") + QDir::toNativeSeparators(path) +
                                         QStringLiteral(". Delete the file after printing."));
        QCOMPARE(page.errorToasts(), 0);
        QVERIFY(page.filesIn(page.documents).isEmpty());
    }

    void replacesAnOlderSheetOfTheSameName()
    {
        Page page;
        const QString path = page.expectedFile(page.downloads);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old sheet");
        old.close();
        page.savePdf();
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.read(5) == "%PDF-");
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::file);
    }

    void folderChoice_data()
    {
        QTest::addColumn<QString>("downloads"); // "ok", "none" (empty), "missing"
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("used"); // "downloads", "documents", "" for a failure
        QTest::newRow("downloads first") << "ok"
                                         << "ok"
                                         << "downloads";
        QTest::newRow("no downloads folder reported") << "none"
                                                      << "ok"
                                                      << "documents";
        QTest::newRow("downloads folder reported but absent") << "missing"
                                                              << "ok"
                                                              << "documents";
        QTest::newRow("neither") << "none"
                                 << "missing"
                                 << "";
    }
    void folderChoice()
    {
        QFETCH(QString, downloads);
        QFETCH(QString, documents);
        QFETCH(QString, used);
        Page page;
        const auto pick = [&](const QString &how, const QString &folder) {
            return how == QLatin1String("ok")     ? folder
                   : how == QLatin1String("none") ? QString()
                                                  : folder + "-absent";
        };
        page.folders.downloadsPath = pick(downloads, page.downloads);
        page.folders.documentsPath = pick(documents, page.documents);
        page.savePdf();
        if (used.isEmpty()) {
            QCOMPARE(page.errorToasts(), 1);
            QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::written);
            QVERIFY(page.opener.files.isEmpty());
            QVERIFY(page.filesIn(page.downloads).isEmpty() && page.filesIn(page.documents).isEmpty());
            return;
        }
        const QString folder = used == QLatin1String("downloads") ? page.downloads : page.documents;
        QCOMPARE(page.opener.files, QStringList{page.expectedFile(folder)});
        QVERIFY(QFileInfo::exists(page.expectedFile(folder)));
    }

    // Copy, Save PDF and failures in any order: the last action that succeeded decides.
    void saveMethodSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<RecoverySaveMethod>("reported");
        QTest::addColumn<int>("errorToasts");
        QTest::newRow("neither") << QStringList{} << RecoverySaveMethod::written << 0;
        QTest::newRow("copy") << QStringList{"copy"} << RecoverySaveMethod::copied << 0;
        QTest::newRow("copy then PDF") << QStringList{"copy", "pdf"} << RecoverySaveMethod::file << 0;
        QTest::newRow("PDF then copy") << QStringList{"pdf", "copy"} << RecoverySaveMethod::copied << 0;
        QTest::newRow("copy then a failed write")
            << QStringList{"copy", "failed write"} << RecoverySaveMethod::copied << 1;
        QTest::newRow("a failed write alone")
            << QStringList{"failed write"} << RecoverySaveMethod::written << 1;
        // The file is there, so it counts; that it did not open is still an error.
        QTest::newRow("written but not opened")
            << QStringList{"copy", "unopened"} << RecoverySaveMethod::file << 1;
    }
    void saveMethodSequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(RecoverySaveMethod, reported);
        QFETCH(int, errorToasts);
        Page page;
        for (const QString &step : steps) {
            if (step == QLatin1String("copy")) {
                page.model->copy();
                continue;
            }
            if (step == QLatin1String("failed write")) {
                // A folder of the sheet's name makes the write fail at the last step.
                QVERIFY(QDir().mkpath(page.expectedFile(page.downloads)));
            }
            page.opener.fail = step == QLatin1String("unopened");
            const QString infoBefore = page.model->info();
            page.savePdf();
            if (step == QLatin1String("failed write")) {
                QCOMPARE(page.model->info(), infoBefore);
                QVERIFY(page.opener.files.isEmpty());
                QCOMPARE(page.prompter.toasts.last().first,
                         QStringLiteral("Could not save the PDF. Copy the key or write it down."));
            }
        }
        QCOMPARE(page.errorToasts(), errorToasts);
        page.model->setCheckText(QStringLiteral("hj0d"));
        QCOMPARE(page.model->saveMethod(), reported);
        page.model->done();
        QTRY_COMPARE(page.reported, QList<RecoverySaveMethod>{reported});
    }

    void twoQuickSavesWriteOneFile()
    {
        Page page;
        QSignalSpy saving(page.model, &RecoveryKeyViewModel::savingChanged);
        page.model->savePdf();
        QVERIFY(page.model->saving());
        // A second later the second press would make a second file name.
        page.clock.setNow(page.clock.now().addSecs(1));
        page.model->savePdf();
        QTRY_VERIFY(!page.model->saving());
        QCOMPARE(page.filesIn(page.downloads).size(), 1);
        QCOMPARE(page.opener.files.size(), 1);
        QCOMPARE(saving.count(), 2);
        // Once the first is done another press saves again.
        page.savePdf();
        QCOMPARE(page.filesIn(page.downloads).size(), 2);
    }

    void copyStaysUsableWhileSaving()
    {
        Page page;
        page.model->savePdf();
        QVERIFY(page.model->saving());
        page.model->copy();
        QCOMPARE(page.clipboard.texts.size(), 1);
        QTRY_VERIFY(!page.model->saving());
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::file);
    }

    void sheetLanguageFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en"
                            << "Norvi ID recovery key";
        QTest::newRow("ru") << "ru"
                            << "Ключ восстановления Norvi ID";
    }
    void sheetLanguageFollowsTheSetting()
    {
        QFETCH(QString, locale);
        QFETCH(QString, title);
        AppSettings::instance().setLocale(locale);
        Page page;
        page.savePdf();
        AppSettings::instance().setLocale(QStringLiteral("en"));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), page.expectedFile(page.downloads)});
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Title:\\s+") + title + u'\n')),
                 qPrintable(out));
    }

    void pageClosedWhileSavingWritesNothing()
    {
        Page page;
        // What savePdf() starts and drops; held here, so the test sees the save end.
        auto saving = norvi::test::start(page.model->savePdfAsync());
        delete page.model;
        page.model = nullptr;
        QVERIFY(saving->settle());
        QVERIFY(!saving->error);
        QVERIFY(page.filesIn(page.downloads).isEmpty());
        QVERIFY(page.prompter.toasts.isEmpty());
    }

    void doneRunsOnceWhileBusy()
    {
        Page page;
        Completion<bool> release;
        int runs = 0;
        page.model->setOnDone([&](RecoverySaveMethod) -> QCoro::Task<> {
            ++runs;
            co_await release;
        });
        QSignalSpy finished(page.model, &RecoveryKeyViewModel::finished);
        page.model->setCheckText(QStringLiteral("HJ0D"));
        page.model->done();
        QVERIFY(page.model->busy());
        page.model->done();
        page.model->done();
        QCOMPARE(runs, 1);
        release.complete(true);
        QTRY_VERIFY(!page.model->busy());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(runs, 1);
    }

    void failedDoneFreesThePageSilently()
    {
        Page page;
        page.model->setOnDone([](RecoverySaveMethod) -> QCoro::Task<> {
            throw std::runtime_error("service down");
            co_return;
        });
        QSignalSpy finished(page.model, &RecoveryKeyViewModel::finished);
        page.model->setCheckText(QStringLiteral("HJ0D"));
        bool threw = false;
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await page.model->doneAsync();
            } catch (const std::runtime_error &) {
                threw = true;
            }
        };
        norvi::test::runTask(run());
        QVERIFY(threw);
        QVERIFY(!page.model->busy());
        QCOMPARE(finished.count(), 0);
        QVERIFY(page.prompter.toasts.isEmpty());
        // The button works again.
        page.model->done();
        QVERIFY(!page.model->busy());
    }

    // The session forgets the key and the root closes the page while the action still runs.
    void doneActionMayCloseThePage()
    {
        Page page;
        Completion<bool> release;
        bool ended = false;
        page.model->setOnDone([&](RecoverySaveMethod) -> QCoro::Task<> {
            delete page.model;
            page.model = nullptr;
            co_await release;
            ended = true;
        });
        page.model->setCheckText(QStringLiteral("HJ0D"));
        page.model->done();
        QVERIFY(!page.model);
        release.complete(true);
        QTRY_VERIFY(ended);
    }
};

QTEST_MAIN(TestRecoveryKeyViewModel)
#include "TestRecoveryKeyViewModel.moc"

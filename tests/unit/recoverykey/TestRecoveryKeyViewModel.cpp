/*
 * Drives the recovery key page's view model through its actions: copying the key, saving it as a
 * PDF sheet, checking the typed last four characters and finishing. Page wires a model to fakes
 * for the clipboard, save dialog, file opener and toasts, to real temporary folders and to a clock
 * that moves when told. Tests act on the model, let the event loop run until `saving` or `busy`
 * drops, then compare the model's state with what the fakes and the folders received. Several
 * tests delete the model in the middle of an action, to pin down that the running coroutine ends
 * without it. The locale is shared by the whole process, so a test that changes it sets it back to
 * English.
 */
#include "RunTask.h"
#include "dialogs/Completion.h"
#include "fakes/FakeOpener.h"
#include "fakes/FakeSecretClipboard.h"
#include "fakes/ScriptedPrompter.h"
#include "helpers/ClipboardWiper.h"
#include "recoverykey/RecoveryKeyViewModel.h"
#include "recoverykey/SaveFolders.h"
#include "recoverykey/SavePathPrompt.h"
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

// Already in issued form, six groups of four, so it can be compared directly with what is copied
// and split on hyphens to get the groups.
const QString kKey = QStringLiteral("7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D");

// Hands out whatever paths the test has set, including empty ones and folders that do not exist.
// The fields are public so that a test can change them after Page has filled them in.
class TempFolders : public SaveFolders
{
public:
    QString downloadsPath;
    QString documentsPath;
    QString homePath;
    QString downloads() const override { return downloadsPath; }
    QString documents() const override { return documentsPath; }
    QString home() const override { return homePath; }
};

// The save dialog as a user answers it: the proposed name in the folder it opened in, another
// path, or Cancel. Records where it opened and what it proposed.
class ScriptedSavePrompt : public SavePathPrompt
{
public:
    QStringList folders;
    QStringList names;
    bool cancel = false;
    QString path; // empty: the proposed name in the folder it opened in

    // Records the question before looking at `cancel`, so a cancelled dialog also leaves its
    // folder and name behind. It answers without suspending; a dialog that stays open is tested
    // through the model's signal instead. The arguments are taken by value, so they live in the
    // coroutine itself.
    QCoro::Task<std::optional<QString>> askSavePath(QString folder, QString fileName) override
    {
        folders << folder;
        names << fileName;
        if (cancel) {
            co_return std::nullopt;
        }
        co_return path.isEmpty() ? QDir(folder).filePath(fileName) : path;
    }
};

// A page over a temporary downloads and documents folder, at the fixed time of a ManualClock.
struct Page
{
    // Declared first because the two paths below are built from it. Being destroyed last, it
    // removes the folders after the model and the fakes are gone.
    QTemporaryDir root;
    QString downloads = root.filePath(QStringLiteral("Downloads"));
    QString documents = root.filePath(QStringLiteral("Documents"));
    fakes::FakeSecretClipboard clipboard;
    TempFolders folders;
    ScriptedSavePrompt savePrompt;
    fakes::FakeOpener opener;
    ScriptedPrompter prompter;
    ManualClock clock;
    // Needs the clipboard and the clock, so it has to stay below both.
    ClipboardWiper wiper{clipboard, clock};
    // A raw pointer, because tests delete the model early or replace it. Whoever deletes it must
    // set this to null or to a new model, or the destructor would delete it a second time.
    RecoveryKeyViewModel *model = new RecoveryKeyViewModel;
    QList<RecoverySaveMethod> reported;

    Page()
    {
        // Building a path creates nothing on disk, and the model passes over a folder that is not
        // there, so both have to be made before a save.
        QDir().mkpath(downloads);
        QDir().mkpath(documents);
        folders.downloadsPath = downloads;
        folders.documentsPath = documents;
        folders.homePath = root.path();
        model->setKey(kKey);
        model->setClipboard(&wiper);
        model->setFolders(&folders);
        model->setFileOpener(&opener);
        model->setSavePrompt(&savePrompt);
        model->setPrompter(&prompter);
        model->setClock(&clock);
        // The lambda keeps a pointer to this Page, so the Page must stay where it was built.
        // `co_return` is what makes the body a coroutine that yields a task.
        model->setOnDone([this](RecoverySaveMethod method) -> QCoro::Task<> {
            reported.append(method);
            co_return;
        });
    }
    // Runs before the members are destroyed, so the model goes while the fakes it points to still
    // exist. A null pointer, left by a test that closed the page, is fine here.
    ~Page() { delete model; }

    // The time in the name is the clock's starting time. Once a test moves the clock, a new sheet
    // gets another name and this path no longer matches it.
    QString expectedFile(const QString &folder) const
    {
        return QDir(folder).filePath(QStringLiteral("NorviID-recovery-key_2025-03-07_09-05-41.pdf"));
    }
    QStringList filesIn(const QString &folder) const { return QDir(folder).entryList(QDir::Files); }
    // The model's call returns while the save is still under way, so this turns the event loop
    // until `saving` drops. Tests that need to look in between call the model directly.
    void savePdf()
    {
        model->savePdf();
        QTRY_VERIFY(!model->saving());
    }
    // The second half of a recorded toast marks it as an error.
    int errorToasts() const
    {
        return int(std::count_if(prompter.toasts.begin(), prompter.toasts.end(),
                                 [](const auto &t) { return t.second; }));
    }
};

} // namespace

// Each slot builds its own Page, so folders, clipboard and clock start fresh. What carries over
// from one test to the next is the AppSettings singleton.
class TestRecoveryKeyViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Messages are compared word for word in English, so the language must not depend on the
    // machine running the tests.
    void initTestCase() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void startsUnconfirmedAndWritten()
    {
        Page page;
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::written);
        QVERIFY(!page.model->confirmed());
        QVERIFY(!page.model->busy());
        QVERIFY(!page.model->saving());
        QVERIFY(page.model->info().isEmpty());
        // The groups come without their hyphens: six parts of four characters.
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
        // Five characters fit the field, which leaves room for one separator among the four that
        // count.
        QTest::newRow("hyphen inside") << "hj-0d" << true;
        QTest::newRow("space inside") << "HJ 0D" << true;
        QTest::newRow("only three") << "j0d" << false;
        QTest::newRow("first three") << "hj0" << false;
        // The fifth character is kept and counts against the match; the check does not stop after
        // the first four.
        QTest::newRow("a fifth character") << "hj0dx" << false;
        // Taking the last four of the typed text would give HJ0D and confirm it. The typed text
        // has to match as a whole.
        QTest::newRow("a fifth character before") << "xhj0d" << false;
        // Here the raw text is cut before it is normalised: hj0d-x becomes hj0d-, and dropping the
        // hyphen leaves HJ0D. Normalising first would keep the x and fail.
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
        // The spy is set up before the text, so it sees the one change from unconfirmed to
        // confirmed. Text that does not match must not signal at all.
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
        // The key is copied with its hyphens, as issued, and not in normalised form.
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
        // This row and the next mark the edge: at 59 seconds the key is still there, at 60 it is
        // gone.
        QTest::newRow("59 seconds later") << 59 << QString() << false << kKey;
        QTest::newRow("60 seconds later") << 60 << QString() << false << QString();
        QTest::newRow("the user copied something else") << 60 << "my own text" << false << "my own text";
        // Ten seconds is well short of the wait, so it is the wiper's destruction that clears the
        // key.
        QTest::newRow("the program ends first") << 10 << QString() << true << QString();
        QTest::newRow("the program ends after the user copied")
            << 10 << "my own text" << true << "my own text";
    }
    void copiedKeyLeavesTheClipboard()
    {
        QFETCH(int, seconds);
        QFETCH(QString, userCopies);
        QFETCH(bool, programEnds);
        // Its own clipboard, clock and wiper replace those of Page, because the test has to
        // destroy the wiper at a chosen moment. They are declared before Page, so they are still
        // in place when the model is wired to them, and the clipboard and clock outlive the wiper.
        fakes::FakeSecretClipboard clipboard;
        ManualClock clock;
        auto wiper = std::make_unique<ClipboardWiper>(clipboard, clock);
        Page page;
        page.model->setClipboard(wiper.get());
        page.model->copy();
        QCOMPARE(clipboard.current, kKey);
        // Writes straight to the clipboard, past the wiper, as another program would.
        if (!userCopies.isEmpty())
            clipboard.current = userCopies;
        // Moves the manual clock, so the minute passes without real waiting.
        clock.advance(std::chrono::seconds(seconds));
        // Destroying the wiper plays the end of the program.
        if (programEnds)
            wiper.reset();
        QTEST(clipboard.current, "left");
        // An empty clipboard must come from exactly one clear, and one that still holds text from
        // none. This also catches a clear that was issued and then covered up by other text.
        QCOMPARE(clipboard.clears, clipboard.current.isEmpty() ? 1 : 0);
        // Nothing later takes off what the user copied after the wait.
        if (wiper) {
            // In the 59 second row the wait is still running here. The five minutes carry it past
            // its end, and the wiper must then find a text that is not the key and leave it.
            // Destroying the wiper afterwards must not clear it either.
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
        // A PDF starts with these five bytes, so this tells a real document from an empty or
        // half-made file.
        QVERIFY(file.read(5) == "%PDF-");
        // The sheet holds the whole key, so neither the group nor other users may read or write
        // it.
        QCOMPARE(QFileInfo(path).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(page.opener.files, QStringList{path});
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::file);
        QCOMPARE(page.model->info(), QStringLiteral("PDF saved: ") + QDir::toNativeSeparators(path) +
                                         QStringLiteral(". Delete the file after printing."));
        QCOMPARE(page.errorToasts(), 0);
        QVERIFY(page.model->error().isEmpty());
        // Downloads was usable, so nothing may be left in the second choice.
        QVERIFY(page.filesIn(page.documents).isEmpty());
        // The dialog opened in Downloads with the sheet's name proposed.
        QCOMPARE(page.savePrompt.folders, QStringList{page.downloads});
        QCOMPARE(page.savePrompt.names, QStringList{QFileInfo(path).fileName()});
    }

    // Cancel in the dialog: nothing is written and nothing is said; the key still counts as
    // written down.
    void cancelledDialogSavesNothing()
    {
        Page page;
        page.savePrompt.cancel = true;
        page.savePdf();
        // The page's helper returns once `saving` has dropped, so this also shows that a cancelled
        // save gives the page free again.
        QVERIFY(page.filesIn(page.downloads).isEmpty());
        QVERIFY(page.opener.files.isEmpty());
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::written);
        QVERIFY(page.model->info().isEmpty());
        QVERIFY(page.model->error().isEmpty());
        QCOMPARE(page.errorToasts(), 0);
    }

    // A name chosen in the dialog is kept; a name without the extension gets it.
    void chosenPathIsUsed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("with .pdf") << "my key.pdf"
                                   << "my key.pdf";
        // The extension is recognised in any case; otherwise this would be saved as KEY.PDF.pdf.
        QTest::newRow("in capitals") << "KEY.PDF"
                                     << "KEY.PDF";
        QTest::newRow("without an extension") << "my key"
                                              << "my key.pdf";
    }
    void chosenPathIsUsed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        Page page;
        // The dialog opens in Downloads while the answer points to Documents, so a save that
        // ignored the answer would show up as a missing file.
        page.savePrompt.path = QDir(page.documents).filePath(typed);
        page.savePdf();
        QCOMPARE(page.filesIn(page.documents), QStringList{saved});
        // The opener must get the final name, with the extension added, because the name as typed
        // does not exist on disk.
        QCOMPARE(page.opener.files, QStringList{QDir(page.documents).filePath(saved)});
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::file);
    }

    // Without a prompt handed in, the screen's file dialog is asked through a signal and answers
    // through the model; a page that goes answers an open question with Cancel.
    void screenDialogAnswers_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("a file chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void screenDialogAnswers()
    {
        QFETCH(bool, chosen);
        Page page;
        // Page has already given its model a prompt, so a fresh model without one takes its place.
        // Just what a save needs is wired again, and Page's destructor deletes the new model.
        delete page.model;
        page.model = new RecoveryKeyViewModel;
        page.model->setKey(kKey);
        page.model->setFolders(&page.folders);
        page.model->setFileOpener(&page.opener);
        page.model->setClock(&page.clock);
        QSignalSpy wanted(page.model, &RecoveryKeyViewModel::savePathWanted);
        page.model->savePdf();
        // The signal carries the folder as a URL and the proposed file name, the same two things a
        // prompt object is asked with.
        QTRY_COMPARE(wanted.count(), 1);
        QCOMPARE(wanted.at(0).at(0).toUrl(), QUrl::fromLocalFile(page.downloads));
        QCOMPARE(wanted.at(0).at(1).toString(), QFileInfo(page.expectedFile(page.downloads)).fileName());
        // The save waits for the answer, and the page counts as saving for as long as the question
        // is open.
        QVERIFY(page.model->saving());
        if (chosen)
            page.model->choosePath(QUrl::fromLocalFile(page.expectedFile(page.documents)));
        else
            page.model->cancelPathChoice();
        // The answer lets the save go on, but the file may be written later, so the result is read
        // after `saving` has dropped.
        QTRY_VERIFY(!page.model->saving());
        QCOMPARE(page.filesIn(page.documents).size(), chosen ? 1 : 0);
        QCOMPARE(page.model->saveMethod(), chosen ? RecoverySaveMethod::file : RecoverySaveMethod::written);

        // The page goes while the dialog is open: the save ends without writing.
        auto open = norvi::test::start(page.model->savePdfAsync());
        QTRY_COMPARE(wanted.count(), 2);
        delete page.model;
        page.model = nullptr;
        // Deleting the model has to answer the open question; a save left waiting would never
        // settle.
        QVERIFY(open->settle());
        QCOMPARE(page.filesIn(page.documents).size(), chosen ? 1 : 0);
    }

    void replacesAnOlderSheetOfTheSameName()
    {
        Page page;
        const QString path = page.expectedFile(page.downloads);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old sheet");
        // Closing flushes the old text to disk, so the save meets a complete older file under the
        // proposed name.
        old.close();
        page.savePdf();
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Reading from the start shows that the old text was replaced and not added to.
        QVERIFY(old.read(5) == "%PDF-");
        QCOMPARE(page.model->saveMethod(), RecoverySaveMethod::file);
    }

    // The dialog opens in Downloads, else Documents, else the home folder; a folder the platform
    // names but that is not there counts as none. It opens even when none is there.
    void folderChoice_data()
    {
        QTest::addColumn<QString>("downloads"); // "ok", "none" (empty), "missing"
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("used"); // "downloads", "documents", "home", "" for none
        QTest::newRow("downloads first") << "ok"
                                         << "ok"
                                         << "ok"
                                         << "downloads";
        QTest::newRow("no downloads folder reported") << "none"
                                                      << "ok"
                                                      << "ok"
                                                      << "documents";
        QTest::newRow("downloads folder reported but absent") << "missing"
                                                              << "ok"
                                                              << "ok"
                                                              << "documents";
        QTest::newRow("neither: home") << "none"
                                       << "missing"
                                       << "ok"
                                       << "home";
        // A save must still be possible here, since the user can pick a folder in the dialog.
        QTest::newRow("none at all") << "missing"
                                     << "none"
                                     << "missing"
                                     << "";
    }
    void folderChoice()
    {
        QFETCH(QString, downloads);
        QFETCH(QString, documents);
        QFETCH(QString, home);
        QFETCH(QString, used);
        Page page;
        // Turns a word from the table into a path: "ok" gives the real folder, "none" an empty
        // text, and "missing" a neighbouring path ending in -absent that was never created.
        const auto pick = [&](const QString &how, const QString &folder) {
            return how == QLatin1String("ok")     ? folder
                   : how == QLatin1String("none") ? QString()
                                                  : folder + "-absent";
        };
        page.folders.downloadsPath = pick(downloads, page.downloads);
        page.folders.documentsPath = pick(documents, page.documents);
        page.folders.homePath = pick(home, page.root.path());
        // Where the user then saves does not depend on where the dialog opened.
        page.savePrompt.path = page.expectedFile(page.documents);
        page.savePdf();
        const QString folder = used == QLatin1String("downloads")   ? page.downloads
                               : used == QLatin1String("documents") ? page.documents
                               : used == QLatin1String("home")      ? page.root.path()
                                                                    : QString();
        // In the last row this is a list holding one empty text, which shows that the dialog was
        // opened once with no folder, not skipped.
        QCOMPARE(page.savePrompt.folders, QStringList{folder});
        QCOMPARE(page.opener.files, QStringList{page.expectedFile(page.documents)});
        QVERIFY(page.model->error().isEmpty());
    }

    // Copy, Save PDF and failures in any order: the last action that succeeded decides. A failed
    // write is said on the page, never in a toast; a sheet saved but not opened is no failure.
    void saveMethodSequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<RecoverySaveMethod>("reported");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("neither") << QStringList{} << RecoverySaveMethod::written << false;
        QTest::newRow("copy") << QStringList{"copy"} << RecoverySaveMethod::copied << false;
        QTest::newRow("copy then PDF") << QStringList{"copy", "pdf"} << RecoverySaveMethod::file << false;
        QTest::newRow("PDF then copy") << QStringList{"pdf", "copy"} << RecoverySaveMethod::copied << false;
        // The failed write leaves the earlier copy standing: the method stays copied while the
        // error is shown.
        QTest::newRow("copy then a failed write")
            << QStringList{"copy", "failed write"} << RecoverySaveMethod::copied << true;
        QTest::newRow("a failed write alone")
            << QStringList{"failed write"} << RecoverySaveMethod::written << true;
        // A copy that succeeds also takes the earlier error off the page.
        QTest::newRow("a failed write, then copy")
            << QStringList{"failed write", "copy"} << RecoverySaveMethod::copied << false;
        // The file is there, so it counts.
        QTest::newRow("written but not opened")
            << QStringList{"copy", "unopened"} << RecoverySaveMethod::file << false;
    }
    void saveMethodSequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(RecoverySaveMethod, reported);
        QFETCH(bool, errorShown);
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
            // Set anew for each save, so a step that should open the file is not affected by an
            // earlier one.
            page.opener.fail = step == QLatin1String("unopened");
            // Kept to show that a failed write leaves the message of the last success in place.
            const QString infoBefore = page.model->info();
            page.savePdf();
            if (step == QLatin1String("failed write")) {
                QCOMPARE(page.model->info(), infoBefore);
                QVERIFY(page.opener.files.isEmpty());
                QCOMPARE(page.model->error(),
                         QStringLiteral("Could not save the PDF. Copy the key or write it down."));
                // `rmdir` succeeds on an empty folder alone, so this also shows that nothing was
                // left inside. It clears the name for a later step as well.
                QVERIFY(QDir().rmdir(page.expectedFile(page.downloads)));
            } else if (step == QLatin1String("unopened")) {
                const QString path = QDir::toNativeSeparators(page.expectedFile(page.downloads));
                QCOMPARE(page.model->info(), QStringLiteral("Saved, but no program could open it: ") + path +
                                                 QStringLiteral(". Delete the file after printing."));
                // The same message is read again in another language with no new save between, so
                // the model must build the text from the current setting and not keep the finished
                // sentence.
                AppSettings::instance().setLocale(QStringLiteral("ru"));
                QCOMPARE(page.model->info(),
                         QStringLiteral("Сохранено, но ни одна программа не смогла открыть файл: ") + path +
                             QStringLiteral(". После печати удалите файл."));
                AppSettings::instance().setLocale(QStringLiteral("en"));
                QVERIFY(page.model->error().isEmpty());
            }
        }
        QCOMPARE(!page.model->error().isEmpty(), errorShown);
        QCOMPARE(page.errorToasts(), 0);
        // `done` goes ahead just when the last four match, so they are entered before the method
        // can be reported.
        page.model->setCheckText(QStringLiteral("hj0d"));
        QCOMPARE(page.model->saveMethod(), reported);
        // The method handed to the action must be the one the model shows.
        page.model->done();
        QTRY_COMPARE(page.reported, QList<RecoverySaveMethod>{reported});
    }

    void twoQuickSavesWriteOneFile()
    {
        Page page;
        QSignalSpy saving(page.model, &RecoveryKeyViewModel::savingChanged);
        page.model->savePdf();
        // The first save is still running when the second press comes, which is the case under
        // test.
        QVERIFY(page.model->saving());
        // A second later the second press would make a second file name.
        page.clock.setNow(page.clock.now().addSecs(1));
        page.model->savePdf();
        QTRY_VERIFY(!page.model->saving());
        QCOMPARE(page.filesIn(page.downloads).size(), 1);
        QCOMPARE(page.opener.files.size(), 1);
        // Once on and once off. An ignored press must not signal either.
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
        // The copy succeeds first and the sheet after it, so the later success decides.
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
        // Set before the save, because the title is written into the file and cannot change
        // afterwards.
        AppSettings::instance().setLocale(locale);
        Page page;
        page.savePdf();
        // Set back before the checks: a failing check leaves the test at once and would otherwise
        // pass the Russian setting on to later tests.
        AppSettings::instance().setLocale(QStringLiteral("en"));
        QProcess info;
        // Reads the title with an outside program, so `pdfinfo` has to be installed and on the
        // path. The encoding is given so that the Cyrillic title comes out as UTF-8, which is how
        // the output is decoded below.
        info.start(QStringLiteral("pdfinfo"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), page.expectedFile(page.downloads)});
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // The line break after the title makes it match to the end of its line, so a longer title
        // fails.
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
        // The task must come to its end after the model is gone, and the next check requires that
        // it ends without an exception.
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
        // The action stops at `release`, which holds the page busy for as long as the test wants.
        // The count goes up before that, so a second start would show at once.
        page.model->setOnDone([&](RecoverySaveMethod) -> QCoro::Task<> {
            ++runs;
            co_await release;
        });
        QSignalSpy finished(page.model, &RecoveryKeyViewModel::finished);
        page.model->setCheckText(QStringLiteral("HJ0D"));
        page.model->done();
        QVERIFY(page.model->busy());
        // Both presses arrive while the first action is waiting and must be ignored, not queued:
        // the count is still one after the release.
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
            // The `co_return` below is not reached, but it makes the lambda a coroutine. The
            // exception is therefore kept in the task and thrown where the task is awaited, not at
            // the call.
            throw std::runtime_error("service down");
            co_return;
        });
        QSignalSpy finished(page.model, &RecoveryKeyViewModel::finished);
        page.model->setCheckText(QStringLiteral("HJ0D"));
        bool threw = false;
        // Awaits the task form to see the exception reach the caller. The lambda has a name
        // because a coroutine uses its captures through the lambda object, which must live until
        // the run ends.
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
        // A failed action must not count as finished, or the page would close without its work
        // done.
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
        // The action deletes the model that is running it and then goes on. Captures live in the
        // lambda object and not in the coroutine, so the callable has to outlive the model for the
        // lines after the delete to reach `release` and `ended`.
        page.model->setOnDone([&](RecoverySaveMethod) -> QCoro::Task<> {
            delete page.model;
            page.model = nullptr;
            co_await release;
            ended = true;
        });
        page.model->setCheckText(QStringLiteral("HJ0D"));
        page.model->done();
        // The action runs up to its first wait inside the call, so the model is already gone when
        // `done` returns. The null pointer also keeps Page from deleting it again.
        QVERIFY(!page.model);
        release.complete(true);
        // The rest of the action must still run to its end, although the model that started it no
        // longer exists.
        QTRY_VERIFY(ended);
    }
};

// Unlike the guiless variant, this creates a GUI application when the test is built with Qt's GUI
// modules.
QTEST_MAIN(TestRecoveryKeyViewModel)
#include "TestRecoveryKeyViewModel.moc"

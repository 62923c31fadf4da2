/*
 * Shows the recovery key page in a window, drives it with mouse and key events, and compares the
 * items on screen with the view model behind them. The page tests build a Screen, check that
 * root() loaded, and wait for the window to be exposed before they click or measure. Fakes and a
 * temporary folder take the place of the clipboard, prompts, file opener and save folders. Two
 * tests do without the page: one writes to the system clipboard, the other types into a bare text
 * field with a KeyFormatter. The locale is set through one shared settings object, so it is put
 * back after each test.
 */
#include "fakes/FakeOpener.h"
#include "fakes/FakeSecretClipboard.h"
#include "fakes/ScriptedPrompter.h"
#include "helpers/ClipboardWiper.h"
#include "helpers/QtSecretClipboard.h"
#include "recoverykey/RecoveryKeyViewModel.h"
#include "recoverykey/SaveFolders.h"
#include "support/PageStackHarness.h"
#include "support/QuickItems.h"
#include "system/AppSettings.h"
#include "theme/BundledFonts.h"
#include "time/ManualClock.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins have to be imported by name, or the engine cannot resolve the modules that
// the QML below imports.
Q_IMPORT_QML_PLUGIN(Norvi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Norvi_OnboardingPlugin)

using namespace norvi;

using namespace norvi::testing;

namespace {

// Six groups of four. The last one, HJ0D, holds a zero, which the typing test also enters as the
// letter O.
const QString kKey = QStringLiteral("7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D");

// The screen in a window of the given size over a view model with recorded services, handed in
// the way an owner's QML does.
struct Screen
{
    QQuickWindow window;
    QQmlEngine engine;
    fakes::FakeSecretClipboard clipboard;
    ManualClock clock;
    // Built from clipboard and clock, so it has to stay declared below both: members are
    // constructed in declaration order.
    ClipboardWiper wiper{clipboard, clock};
    testing::ScriptedPrompter prompter;
    RecoveryKeyViewModel model;
    QList<RecoverySaveMethod> reported;
    // Declared after window, engine and model, so it is destroyed before them and its bindings
    // never outlive the objects they read.
    std::unique_ptr<QQuickItem> item;
    // Copied out of the component, which lives only inside the constructor; tests print it when
    // root() is null.
    QString errors;

    Screen(QSize size, const QString &handle)
    {
        // The model is filled before the QML is created, so the first evaluation of each binding
        // already sees the key, handle and services.
        model.setKey(kKey);
        model.setHandle(handle);
        model.setClipboard(&wiper);
        model.setPrompter(&prompter);
        // The callback keeps a pointer to this Screen, so the object must stay where it was built.
        model.setOnDone([this](RecoverySaveMethod method) -> QCoro::Task<> {
            reported.append(method);
            co_return;
        });
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The QML below finds testModel by name in the root context, so it must be set before
        // create().
        engine.rootContext()->setContextProperty(QStringLiteral("testModel"), &model);
        QQmlComponent component(&engine);
        component.setData("import Norvi.Onboarding\nRecoveryKeyScreen { model: testModel }", QUrl());
        item.reset(qobject_cast<QQuickItem *>(component.create()));
        errors = component.errorString();
        if (item) {
            // This sets only the visual parent; the unique_ptr still owns the item. When loading
            // failed, the window is shown empty and the test stops at its check of root().
            item->setParentItem(window.contentItem());
            item->setSize(size);
        }
        window.resize(size);
        window.show();
    }
    QQuickItem *root() const { return item.get(); }
    QQuickItem *find(const QString &name) const { return findItem(item.get(), name); }

    void screenshot(const QString &name) { saveScreenshot(window, name); }
};

// Downloads, documents and home all in one temporary folder.
class SavedFolders final : public SaveFolders
{
public:
    // All three getters return this path, so whichever folder the model chooses, the sheet lands
    // where the test looks for it.
    explicit SavedFolders(QString path)
        : m_path(std::move(path))
    {}
    QString downloads() const override { return m_path; }
    QString documents() const override { return m_path; }
    QString home() const override { return m_path; }

private:
    QString m_path;
};

} // namespace

class TestRecoveryKeyScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadBundledFonts(); }
    // Runs after every data row, failed ones included, so a Russian row does not change the
    // language of the test that follows.
    void cleanup() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void rendersBothLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("signinLine");
        QTest::newRow("en with handle")
            << "en"
            << "anna.k" << QSize(1100, 760) << "Recovery key: 7K2Q, 9XW4, MN3P, R8T5, VB6C, HJ0D"
            << "Sign-in name: anna.k";
        QTest::newRow("ru with handle")
            << "ru"
            << "anna.k" << QSize(1100, 760) << "Ключ восстановления: 7K2Q, 9XW4, MN3P, R8T5, VB6C, HJ0D"
            << "Имя для входа: anna.k";
        // An empty handle goes with an empty expected line, which the test reads as "the sign-in
        // name is hidden". The width of 380 is the one that puts the key panel under pressure.
        QTest::newRow("en without handle, narrow")
            << "en"
            << "" << QSize(380, 760) << "Recovery key: 7K2Q, 9XW4, MN3P, R8T5, VB6C, HJ0D"
            << "";
        QTest::newRow("ru without handle")
            << "ru"
            << "" << QSize(1100, 760) << "Ключ восстановления: 7K2Q, 9XW4, MN3P, R8T5, VB6C, HJ0D"
            << "";
    }
    void rendersBothLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(QString, handle);
        QFETCH(QSize, size);
        QFETCH(QString, accessibleName);
        QFETCH(QString, signinLine);
        // Set before the screen is built, so the page is created in the language under test.
        AppSettings::instance().setLocale(locale);
        Screen screen(size, handle);
        QVERIFY2(screen.root(), qPrintable(screen.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));

        const auto groups = findItems(screen.root(), QStringLiteral("keyGroup"));
        QCOMPARE(groups.size(), 6);
        QStringList texts;
        for (QQuickItem *g : groups) {
            texts.append(g->property("text").toString());
        }
        // Compared in order, so the groups must also be found in the order in which the key is
        // read.
        QCOMPARE(texts, kKey.split(u'-'));
        // Two lines of three, whatever the width: never five and one.
        QMap<qreal, int> perLine;
        for (QQuickItem *g : groups) {
            // Counts groups by their exact scene y, so groups on one line must share the same
            // value. The map is sorted by y: two lines of three give {3, 3}, while a wrap after
            // the fifth group would give {5, 1}.
            perLine[g->mapToScene(QPointF()).y()] += 1;
        }
        QCOMPARE(perLine.values(), QList<int>({3, 3}));
        // Every group lies inside the panel, none cut off at the narrow width.
        QQuickItem *panel = screen.find(QStringLiteral("keyPanel"));
        QVERIFY(panel);
        // Panel and groups may have different parents, so both rectangles are mapped to the scene
        // before they are compared.
        const QRectF panelRect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        for (QQuickItem *g : groups) {
            const QRectF r = g->mapRectToScene(QRectF(0, 0, g->width(), g->height()));
            QVERIFY2(panelRect.contains(r), qPrintable(g->property("text").toString()));
        }
        // Accessible.name is an attached property that property() cannot reach; QQmlProperty needs
        // the item's QML context to resolve the Accessible type.
        QCOMPARE(QQmlProperty(panel, QStringLiteral("Accessible.name"), qmlContext(panel)).read().toString(),
                 accessibleName);

        QQuickItem *signin = screen.find(QStringLiteral("signinName"));
        QVERIFY(signin);
        QCOMPARE(shown(signin), !signinLine.isEmpty());
        if (!signinLine.isEmpty()) {
            QCOMPARE(signin->property("text").toString(), signinLine);
        }

        // The check field waits for the user; nothing has the focus when the page opens.
        QQuickItem *field = screen.find(QStringLiteral("field"));
        QVERIFY(field);
        QVERIFY(!field->hasActiveFocus());
        QVERIFY(!shown(screen.find(QStringLiteral("info"))));
        QCOMPARE(screen.find(QStringLiteral("doneButton"))->property("active").toBool(), false);
        // The row name becomes part of the picture's name, with "en with handle" turned into
        // "en_with_handle".
        screen.screenshot(QString(QTest::currentDataTag()).replace(u' ', u'_'));
    }

    void typingTheLastFourEnablesDone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("confirmed");
        // The text stays as typed while the comparison ignores case and the hyphen: "hj-0d"
        // matches HJ0D.
        QTest::newRow("lower case with a hyphen") << "hj-0d"
                                                  << "hj-0d" << true;
        QTest::newRow("O for the zero") << "hjod"
                                        << "hjod" << true;
        QTest::newRow("only three") << "j0d"
                                    << "j0d" << false;
        // The field holds five characters, enough for four and a hyphen. Of "hj0d-x" the x is
        // dropped, and the remaining "hj0d-" still confirms.
        QTest::newRow("a sixth character is refused") << "hj0d-x"
                                                      << "hj0d-" << true;
    }
    void typingTheLastFourEnablesDone()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, confirmed);
        Screen screen(QSize(600, 900), QStringLiteral("anna.k"));
        QVERIFY2(screen.root(), qPrintable(screen.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QQuickItem *field = screen.find(QStringLiteral("field"));
        QQuickItem *flick = qvariant_cast<QQuickItem *>(screen.root()->property("flickable"));
        QVERIFY(flick);
        // Scroll the field into view before clicking it.
        const QPointF inContent =
            field->mapToItem(flick->property("contentItem").value<QQuickItem *>(), QPointF());
        // Leaves 100 pixels above the field: at y 700 the page scrolls to 600, while at y 60 the
        // result would be -40 and is held at 0.
        flick->setProperty("contentY", std::max(0.0, inContent.y() - 100));
        // Clicks are delivered by window position, so the field's lower edge has to be inside the
        // window first.
        QTRY_VERIFY(field->mapToScene(QPointF(0, field->height())).y() < screen.window.height());
        clickOn(screen.window, field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(&screen.window, typed);
        QTRY_COMPARE(screen.model.checkText(), kept);
        QCOMPARE(field->property("text").toString(), kept);
        QCOMPARE(screen.model.confirmed(), confirmed);
        QCOMPARE(screen.find(QStringLiteral("doneButton"))->property("active").toBool(), confirmed);

        // Enter in the field runs done, which goes ahead only when confirmed.
        QTest::keyClick(&screen.window, Qt::Key_Return);
        QTRY_COMPARE(screen.reported.size(), confirmed ? 1 : 0);
        if (confirmed) {
            // Neither copy nor save was used here, so confirming by typing alone reports the key
            // as written down.
            QCOMPARE(screen.reported.first(), RecoverySaveMethod::written);
        }
    }

    void copyShowsTheNotice()
    {
        Screen screen(QSize(1100, 760), QStringLiteral("anna.k"));
        QVERIFY2(screen.root(), qPrintable(screen.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        clickOn(screen.window, screen.find(QStringLiteral("copyButton")));
        // The whole list is compared, so this also proves that one click writes the key exactly
        // once, hyphens included.
        QCOMPARE(screen.clipboard.texts, QStringList{kKey});
        QQuickItem *info = screen.find(QStringLiteral("info"));
        QTRY_VERIFY(shown(info));
        QCOMPARE(info->property("message").toString(), screen.model.info());
        screen.screenshot(QStringLiteral("after_copy"));
    }

    // Save PDF opens the save dialog in the window; a sheet saved that no program opens says so,
    // and a failed write is said beside the button (no toast covers the page's buttons).
    void savePdfAsksWhere_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QSize>("size");
        // Makes four rows, "en 380", "en 1100", "ru 380" and "ru 1100", so the longer and shorter
        // texts are both tried at each width.
        for (const char *locale : {"en", "ru"}) {
            for (const QSize size : {QSize(380, 760), QSize(1100, 760)})
                QTest::addRow("%s %d", locale, size.width()) << QString::fromLatin1(locale) << size;
        }
    }
    void savePdfAsksWhere()
    {
        QFETCH(QString, locale);
        QFETCH(QSize, size);
        AppSettings::instance().setLocale(locale);
        QTemporaryDir folder;
        // The model is given plain pointers to folders and opener, so both are declared before the
        // screen and outlive it.
        SavedFolders folders(folder.path());
        fakes::FakeOpener opener;
        // Makes opening fail after a successful write, which leads to the "Saved, but" notice
        // checked below.
        opener.fail = true;
        Screen screen(size, QStringLiteral("anna.k"));
        screen.model.setFolders(&folders);
        screen.model.setFileOpener(&opener);
        QVERIFY2(screen.root(), qPrintable(screen.errors));
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QObject *dialog = screen.root()->findChild<QObject *>(QStringLiteral("saveDialog"));
        QVERIFY(dialog);

        // The model and the expected file name must read the same clock, because the name is
        // derived from the time. The manual clock stands still, so both saves propose the same
        // path.
        screen.model.setClock(&screen.clock);
        const QString sheet =
            QDir(folder.path()).filePath(RecoveryKeyViewModel::fileName(screen.clock.now()));
        // Save PDF, and the dialog's accept button as it opened: the proposed name in Downloads.
        const auto save = [&](const QString &step) {
            clickOn(screen.window, screen.find(QStringLiteral("pdfButton")));
            QTRY_VERIFY(dialog->property("visible").toBool());
            QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder.path()));
            QCOMPARE(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(sheet));
            screen.screenshot(screenshotTag() + QStringLiteral("_dialog") + step);
            // Called by name because the dialog is known here only as a QObject. It accepts the
            // proposed file without clicking inside the dialog, and the wait below lets the write
            // end.
            QMetaObject::invokeMethod(dialog, "accept");
            QTRY_VERIFY(!screen.model.saving());
        };

        save(QString());
        QVERIFY(QFileInfo::exists(sheet));
        QQuickItem *info = screen.find(QStringLiteral("info"));
        QTRY_VERIFY(shown(info));
        // Only the start of the message is compared, since what follows the colon is not fixed
        // text.
        QVERIFY(info->property("message").toString().startsWith(
            locale == QLatin1String("en")
                ? QStringLiteral("Saved, but no program could open it: ")
                : QStringLiteral("Сохранено, но ни одна программа не смогла открыть файл: ")));
        QVERIFY(screen.prompter.toasts.isEmpty());
        screen.screenshot(screenshotTag() + QStringLiteral("_not_opened"));

        // A folder in the sheet's place: the write fails.
        QVERIFY(QFile::remove(sheet));
        // The first save left a file at this path, so it is removed and a directory of the same
        // name is made. A directory cannot be opened for writing as a file, so the second save
        // fails without any change of permissions.
        QVERIFY(QDir().mkpath(sheet));
        save(QStringLiteral("_again"));
        QQuickItem *error = screen.find(QStringLiteral("saveError"));
        QTRY_VERIFY(shown(error));
        // The notice from the first save must give way to the error, so the page never claims
        // success and failure together.
        QVERIFY(!shown(info));
        QCOMPARE(error->property("message").toString(), screen.model.error());
        QVERIFY(screen.prompter.toasts.isEmpty());
        screen.screenshot(screenshotTag() + QStringLiteral("_failed"));
    }

    // The system clipboard gets the secret marked for clipboard managers, so their histories keep
    // no copy, and gives it back and clears it.
    void systemClipboardMarksTheSecret()
    {
        // This is the real wrapper, not the fake, so the test replaces whatever the system
        // clipboard held and leaves it empty.
        QtSecretClipboard clipboard;
        clipboard.setText(kKey);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
        QCOMPARE(clipboard.text(), kKey);
        clipboard.clear();
        QCOMPARE(clipboard.text(), QString());
    }

    // Nine typed characters become eleven: the letters turn to capitals, the final o becomes 0,
    // and a hyphen follows each full group of four. The cursor must end at 11, behind the last
    // character, or further typing would land in the middle of the key.
    void keyFieldFormatsAsTyped()
    {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Norvi.Onboarding\n"
                          "TextInput { id: input; width: 300; height: 40; focus: true\n"
                          "  KeyFormatter { target: input } }",
                          QUrl());
        auto *input = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(input, qPrintable(component.errorString()));
        input->setParentItem(view.contentItem());
        view.resize(320, 60);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Key events go to the item with active focus, so this has to come before typing.
        input->forceActiveFocus();
        typeText(&view, QStringLiteral("7k2q9xw4o"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("7K2Q-9XW4-0"));
        QCOMPARE(input->property("cursorPosition").toInt(), 11);
        // No QObject parent was given, so the test deletes the item itself, while the view and its
        // engine still exist.
        delete input;
    }
};

QTEST_MAIN(TestRecoveryKeyScreen)
#include "TestRecoveryKeyScreen.moc"

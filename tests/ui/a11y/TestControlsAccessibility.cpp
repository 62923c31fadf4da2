/*
 * Drives a small QML scene in a real window with simulated keys, clicks and accessibility presses,
 * and compares what the accessibility tree and the scene's counters then report. The scene is
 * built once and shared, so counters, selection and focus carry over between test methods; checks
 * that depend on them reset the value or read it beforehand. The dialog tests open dialogs on the
 * scene's overlay, find the frame with topFrame() or by name, walk it with tabThrough(), and wait
 * for it to disappear before they end.
 */
#include "TestControlsAccessibility.h"

#include "dialogs/DialogHost.h"
#include "support/AccessibleItems.h"
#include "support/QuickItems.h"
#include "system/AppSettings.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QTest>

using namespace norvi::testing;

namespace {

// One of each kind of control, each counting its activations, and the window's dialog layer.
const char *const kScene = R"(
import QtQuick
import Norvi.Ui

Item {
    id: top
    width: 640
    height: 480

    property int presses: 0
    property int iconPresses: 0
    property bool toggled: false
    property string segment: "day"
    property int rowPresses: 0
    readonly property alias overlay: overlay

    Rectangle { anchors.fill: parent; color: Theme.surface }

    Column {
        id: content
        x: 24
        y: 24
        spacing: 16

        NButton { objectName: "button"; label: L10n.tr("Сохранить", "Save"); action: () => top.presses++ }
        NButton { objectName: "disabledButton"; label: L10n.tr("Удалить", "Delete") }
        NIconButton {
            objectName: "iconButton"
            icon: "content_copy_rounded"
            tooltip: L10n.tr("Копировать", "Copy")
            action: () => top.iconPresses++
        }
        NToggle {
            objectName: "toggle"
            value: top.toggled
            Accessible.name: L10n.tr("Уведомления", "Notifications")
            onChanged: v => top.toggled = v
        }
        NSegmented {
            objectName: "segmented"
            segments: [{ value: "day", label: L10n.tr("День", "Day") },
                       { value: "week", label: L10n.tr("Неделя", "Week") }]
            value: top.segment
            onChanged: v => top.segment = v
        }
        ListRow {
            objectName: "row"
            width: 320
            title: L10n.tr("Устройства", "Devices")
            action: () => top.rowPresses++
        }
        NNotice {
            objectName: "notice"
            width: 320
            title: L10n.tr("Нет связи", "Offline")
            message: L10n.tr("Проверьте сеть.", "Check the network.")
        }
    }
    NOverlay { id: overlay; anchors.fill: parent; backdrop: content }
}
)";

// Ties an objectName to the role and the name that the accessibility tree must report in each
// language. The names are UTF-8, which is why they are read with fromUtf8() while the objectNames
// can use fromLatin1().
struct Expected
{
    const char *objectName;
    QAccessible::Role role;
    const char *ru;
    const char *en;
};

// The notice joins its two texts into one name: the title "Offline" and the message "Check the
// network." become "Offline. Check the network." The segments are looked up as segment0 and
// segment1, counted from zero in the order of the scene's list.
const Expected kControls[] = {
    {"button", QAccessible::Button, "Сохранить", "Save"},
    {"disabledButton", QAccessible::Button, "Удалить", "Delete"},
    {"iconButton", QAccessible::Button, "Копировать", "Copy"},
    {"toggle", QAccessible::CheckBox, "Уведомления", "Notifications"},
    {"segment0", QAccessible::RadioButton, "День", "Day"},
    {"segment1", QAccessible::RadioButton, "Неделя", "Week"},
    {"row", QAccessible::Button, "Устройства", "Devices"},
    {"notice", QAccessible::AlertMessage, "Нет связи. Проверьте сеть.", "Offline. Check the network."},
};

} // namespace

// Runs once, before the first test method.
void TestControlsAccessibility::initTestCase()
{
    // The scene imports Norvi.Ui, so the path has to be known before setData() compiles the text.
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&m_engine);
    component.setData(kScene, QUrl());
    m_root.reset(qobject_cast<QQuickItem *>(component.create()));
    // A scene that does not compile, or whose root is not an item, leaves m_root null; the QML
    // errors then become the failure message.
    QVERIFY2(m_root, qPrintable(component.errorString()));
    // This sets only the visual parent. m_root remains the owner and has to delete the scene
    // itself.
    m_root->setParentItem(m_window.contentItem());
    m_window.resize(640, 480);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    // Active focus in Qt Quick depends on the window being active, so being exposed is not enough
    // for the keyboard tests.
    m_window.requestActivate();
    QTRY_VERIFY(m_window.isActive());
}

void TestControlsAccessibility::cleanupTestCase()
{
    // Deletes the scene while the window and the engine it uses are still alive.
    m_root.reset();
}

// The scene's root exposes the overlay as an alias property, which is read here as a plain object
// and cast. The result is null if the type does not match, so callers verify it before use.
norvi::DialogHost *TestControlsAccessibility::overlay() const
{
    return qobject_cast<norvi::DialogHost *>(m_root->property("overlay").value<QObject *>());
}

QQuickItem *TestControlsAccessibility::item(const char *name) const
{
    return findItem(m_root.get(), QString::fromLatin1(name));
}

void TestControlsAccessibility::rolesAndNames_data()
{
    // Each row runs rolesAndNames() once with that language.
    QTest::addColumn<QString>("language");
    for (const char *language : {"ru", "en"}) {
        QTest::newRow(language) << QString::fromLatin1(language);
    }
}

void TestControlsAccessibility::rolesAndNames()
{
    QFETCH(QString, language);
    // The language changes under the running scene, which is not rebuilt. A name that was fixed at
    // creation and does not follow the change fails in one of the two rows.
    norvi::AppSettings::instance().setLocale(language);
    for (const Expected &row : kControls) {
        QAccessibleInterface *node = accessibleOf(item(row.objectName));
        // The objectName is the failure message, since a missing node would otherwise not tell
        // which row of the table it belongs to.
        QVERIFY2(node, row.objectName);
        QCOMPARE(node->role(), row.role);
        QCOMPARE(node->text(QAccessible::Name),
                 QString::fromUtf8(language == QLatin1String("ru") ? row.ru : row.en));
    }
    // The icon's ligature ("content_copy_rounded") is never read out.
    const auto nodes = wholeTree(accessibleOf(&m_window));
    // Looks beyond the controls in kControls, so an icon text exposed by some child node is caught
    // as well.
    for (QAccessibleInterface *node : nodes) {
        QVERIFY2(!node->text(QAccessible::Name).contains(QLatin1String("_rounded")),
                 qPrintable(node->text(QAccessible::Name)));
    }
    // The settings object is shared by the whole process, and the later tests look for English
    // names such as "Save".
    norvi::AppSettings::instance().setLocale(QStringLiteral("en"));
}

void TestControlsAccessibility::pressDoesWhatClickDoes()
{
    // The counts below are absolute, so no earlier test may have pressed this button.
    QCOMPARE(m_root->property("presses").toInt(), 0);
    QVERIFY(press(accessibleOf(item("button"))));
    QCOMPARE(m_root->property("presses").toInt(), 1);
    // A real mouse click has to raise the same counter that the accessible press raised, from 1 to
    // 2.
    clickOn(m_window, item("button"));
    QCOMPARE(m_root->property("presses").toInt(), 2);

    QVERIFY(press(accessibleOf(item("iconButton"))));
    QCOMPARE(m_root->property("iconPresses").toInt(), 1);

    // The toggle reports the new value and its checked state follows what it is given.
    QAccessibleInterface *toggle = accessibleOf(item("toggle"));
    QVERIFY(!toggle->state().checked);
    QVERIFY(press(toggle));
    QCOMPARE(m_root->property("toggled").toBool(), true);
    QVERIFY(toggle->state().checked);

    // The segments behave as radio buttons: choosing "week" has to check segment1 and also clear
    // segment0, which was selected at the start.
    QVERIFY(press(accessibleOf(item("segment1"))));
    QCOMPARE(m_root->property("segment").toString(), QStringLiteral("week"));
    QVERIFY(accessibleOf(item("segment1"))->state().checked);
    QVERIFY(!accessibleOf(item("segment0"))->state().checked);

    QVERIFY(press(accessibleOf(item("row"))));
    QCOMPARE(m_root->property("rowPresses").toInt(), 1);

    // A button without an action does nothing however it is pressed.
    QVERIFY(press(accessibleOf(item("disabledButton"))));
    // Still 2, one from the accessible press and one from the click on the Save button. The press
    // on the button without an action is accepted but must not count.
    QCOMPARE(m_root->property("presses").toInt(), 2);
}

void TestControlsAccessibility::tabOrderAndKeys()
{
    // An earlier test can leave "week" selected, while the key checks further down need to see the
    // value change from "day".
    m_root->setProperty("segment", QStringLiteral("day"));
    // Puts the focus above all controls, so the first Tab enters at Save instead of going on from
    // wherever a previous test left it.
    m_window.contentItem()->forceActiveFocus();
    // Reading order; the button without an action is skipped.
    const QStringList order = {QStringLiteral("Save"),          QStringLiteral("Copy"),
                               QStringLiteral("Notifications"), QStringLiteral("Day"),
                               QStringLiteral("Week"),          QStringLiteral("Devices")};
    for (const QString &name : order) {
        QTest::keyClick(&m_window, Qt::Key_Tab);
        QAccessibleInterface *focused = focusedNode(m_window);
        QVERIFY2(focused, qPrintable(name));
        QCOMPARE(focused->text(QAccessible::Name), name);
        QVERIFY(focused->state().focused);
        // The ring shows on each kind of control.
        const QString shot = QStringLiteral("focus-") + name.toLower();
        saveScreenshot(m_window, shot);
    }
    // The loop ends on Devices, the last stop, so one step back has to reach Week.
    QTest::keyClick(&m_window, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusedNode(m_window)->text(QAccessible::Name), QStringLiteral("Week"));

    // Enter and Space activate; Left picks the neighbour of a segment.
    QTest::keyClick(&m_window, Qt::Key_Space);
    QCOMPARE(m_root->property("segment").toString(), QStringLiteral("week"));
    // Left moves the selection and the focus together: the value returns from "week" to "day" and
    // the focused node becomes Day.
    QTest::keyClick(&m_window, Qt::Key_Left);
    QCOMPARE(m_root->property("segment").toString(), QStringLiteral("day"));
    QCOMPARE(focusedNode(m_window)->text(QAccessible::Name), QStringLiteral("Day"));

    item("button")->forceActiveFocus(Qt::TabFocusReason);
    // Earlier presses are still in the counter, so the check is relative: Return, the keypad's
    // Enter and Space are separate keys, and each has to add one.
    const int before = m_root->property("presses").toInt();
    QTest::keyClick(&m_window, Qt::Key_Return);
    QTest::keyClick(&m_window, Qt::Key_Enter);
    QTest::keyClick(&m_window, Qt::Key_Space);
    QCOMPARE(m_root->property("presses").toInt(), before + 3);

    // The toggle may be on or off by now; one Space has to invert whatever it was.
    const bool toggled = m_root->property("toggled").toBool();
    item("toggle")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&m_window, Qt::Key_Space);
    QCOMPARE(m_root->property("toggled").toBool(), !toggled);
}

void TestControlsAccessibility::dialogIsModalToKeyboard()
{
    norvi::DialogHost *host = overlay();
    QVERIFY(host);
    QVERIFY(host->openConfirm(QStringLiteral("Remove the device?"), QStringLiteral("It will be signed out."),
                              QStringLiteral("Remove"), true));
    QQuickItem *frame = nullptr;
    // The frame need not exist as soon as openConfirm() returns, so the lookup is repeated until
    // it succeeds. The assignment inside the condition keeps the frame that was found for the
    // steps below.
    QTRY_VERIFY((frame = findItem(m_window.contentItem(), QStringLiteral("dialogFrame"))));
    QTRY_VERIFY(shown(findItem(frame, QStringLiteral("confirmButton"))));

    const auto nodes = reachable(accessibleOf(&m_window));
    // The title has to appear twice, as the name of the dialog node and as a heading inside it. On
    // failure the message describes the nodes that were found.
    QVERIFY2(findAccessible(nodes, QAccessible::Dialog, QStringLiteral("Remove the device?")),
             qPrintable(describe(nodes)));
    QVERIFY(findAccessible(nodes, QAccessible::Heading, QStringLiteral("Remove the device?")));
    QVERIFY(findAccessible(nodes, QAccessible::StaticText, QStringLiteral("It will be signed out.")));

    // Cancel is drawn on the left and comes first for Tab (dialogTabGoesRound).
    QQuickItem *cancel = findItem(frame, QStringLiteral("cancelButton"));
    QQuickItem *confirm = findItem(frame, QStringLiteral("confirmButton"));
    // Both corners are mapped to the scene because x() alone is relative to each button's own
    // parent.
    QVERIFY(cancel->mapToScene(QPointF()).x() < confirm->mapToScene(QPointF()).x());
    // The dialog opens with the keyboard on itself, not on a button: a stray Enter decides nothing.
    QAccessibleInterface *opened = focusedNode(m_window);
    // Having no focused node at all is accepted too; only a focused button would let a stray key
    // make the decision.
    QVERIFY(!opened || opened->role() != QAccessible::Button);
    QTest::keyClick(&m_window, Qt::Key_Return);
    // The dialog is still open after Return, so the key neither confirmed nor cancelled it.
    QCOMPARE(host->dialogCount(), 1);
    QCOMPARE(tabThrough(frame, QStringLiteral(">")), QStringList{QStringLiteral("Cancel")});
    saveScreenshot(m_window, QStringLiteral("focus-dialog"));

    // Only Escape is sent between the two readings of the counter. It has to close the dialog
    // without setting off the Save button on the page behind.
    const int presses = m_root->property("presses").toInt();
    QTest::keyClick(&m_window, Qt::Key_Escape);
    // Waits for the frame itself to go, since later tests search for the same objectName and could
    // pick up a leftover.
    QTRY_VERIFY(!findItem(m_window.contentItem(), QStringLiteral("dialogFrame")));
    QCOMPARE(m_root->property("presses").toInt(), presses);
}

// Polls until the last frame found has its Cancel button on screen, and returns null when the wait
// times out. With two dialogs stacked, the last match is taken as the upper one. Cancel serves as
// the sign of readiness because both confirm and prompt dialogs have it.
QQuickItem *TestControlsAccessibility::topFrame() const
{
    QQuickItem *frame = nullptr;
    const bool up = QTest::qWaitFor([&] {
        const auto frames = findItems(m_window.contentItem(), QStringLiteral("dialogFrame"));
        frame = frames.isEmpty() ? nullptr : frames.last();
        return frame && shown(findItem(frame, QStringLiteral("cancelButton")));
    });
    // On a timeout frame may still point to a dialog that is not ready, so it is returned only
    // after success.
    return up ? frame : nullptr;
}

// Sends one key per character, Shift+Tab for '<' and Tab for any other, and returns the accessible
// name focused after each. On a fresh confirm dialog, ">>" gives Cancel and then Remove. It also
// fails the test if the focus leaves the frame at any moment between.
QStringList TestControlsAccessibility::tabThrough(QQuickItem *frame, const QString &keys)
{
    // Guarded pointers, because an item may be destroyed between receiving the focus and the check
    // below; it then reads as null and is skipped.
    QList<QPointer<QQuickItem>> visited;
    // The signal also reports stops within a single key press, which a look at the focus after the
    // key would miss.
    const auto connection = connect(&m_window, &QQuickWindow::activeFocusItemChanged, this,
                                    [&] { visited.append(m_window.activeFocusItem()); });
    QStringList names;
    for (const QChar key : keys) {
        QTest::keyClick(&m_window, Qt::Key_Tab, key == u'<' ? Qt::ShiftModifier : Qt::NoModifier);
        QAccessibleInterface *focused = focusedNode(m_window);
        names.append(focused ? focused->text(QAccessible::Name) : QStringLiteral("(nothing)"));
    }
    // The lambda refers to the local list, while the window outlives this function, so the
    // connection must not remain.
    disconnect(connection);
    for (const QPointer<QQuickItem> &item : visited) {
        // The frame itself and anything inside it are allowed places for the focus.
        if (item && item != frame && !frame->isAncestorOf(item)) {
            // QVERIFY returns without a value and cannot be used in a function that returns a
            // list. qFail() marks the test as failed, and the names still go back to the caller.
            QTest::qFail(qPrintable(QStringLiteral("the focus left the dialog for %1 '%2'")
                                        .arg(QString::fromLatin1(item->metaObject()->className()),
                                             item->objectName())),
                         __FILE__, __LINE__);
            break;
        }
    }
    return names;
}

// Each row picks a dialog with kind, gives the prompt's starting text with initial, and lists one
// expected name per character of keys. Rows for confirm leave initial empty because it is not used
// there.
void TestControlsAccessibility::dialogTabGoesRound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("expected");

    const QString cancel = QStringLiteral("Cancel");
    const QString remove = QStringLiteral("Remove");
    const QString field = QStringLiteral("Device name");
    const QString save = QStringLiteral("Save");
    // From the dialog itself Tab enters at the first control and Shift+Tab at the last; past
    // either end the focus goes round, never out to the page behind.
    QTest::newRow("confirm, round forward and back")
        << "confirm" << QString() << ">>><<<" << QStringList{cancel, remove, cancel, remove, cancel, remove};
    // Going backwards from the dialog itself, the first stop is the last control, Remove, and the
    // second is Cancel.
    QTest::newRow("confirm, Shift+Tab first")
        << "confirm" << QString() << "<<" << QStringList{remove, cancel};
    // An action that cannot run yet is no stop; the field and Cancel alone go round.
    QTest::newRow("prompt without text")
        << "prompt" << QString() << ">>><<" << QStringList{cancel, field, cancel, field, cancel};
    // With text present Save joins the round: Cancel, Save, field going forward, then back over
    // Save to Cancel.
    QTest::newRow("prompt with text")
        << "prompt" << QStringLiteral("Laptop") << ">>><<" << QStringList{cancel, save, field, save, cancel};
}

void TestControlsAccessibility::dialogTabGoesRound()
{
    QFETCH(QString, kind);
    QFETCH(QString, initial);
    QFETCH(QString, keys);
    QFETCH(QStringList, expected);

    norvi::DialogHost *host = overlay();
    QVERIFY(host);
    if (kind == QLatin1String("confirm")) {
        QVERIFY(host->openConfirm(QStringLiteral("Remove the device?"), QString(), QStringLiteral("Remove")));
    } else {
        QJSValue options = m_engine.newObject();
        // The title is also the name expected from the text field, which is why the rows list
        // "Device name" as a stop.
        options.setProperty(QStringLiteral("title"), QStringLiteral("Device name"));
        options.setProperty(QStringLiteral("actionLabel"), QStringLiteral("Save"));
        options.setProperty(QStringLiteral("initial"), initial);
        // The validator is a JavaScript function that refuses empty text. An empty initial
        // therefore keeps Save out of the round, while "Laptop" lets it in.
        options.setProperty(QStringLiteral("validate"),
                            m_engine.evaluate(QStringLiteral("(text => text !== '')")));
        QVERIFY(host->openPrompt(options));
    }
    QQuickItem *frame = topFrame();
    QVERIFY(frame);
    // The lists have to match in length as well as in order.
    QCOMPARE(tabThrough(frame, keys), expected);

    QTest::keyClick(&m_window, Qt::Key_Escape);
    // Both the count and the frame have to be gone before the next row, or its topFrame() could
    // find this dialog again.
    QTRY_COMPARE(host->dialogCount(), 0);
    QTRY_VERIFY(!findItem(m_window.contentItem(), QStringLiteral("dialogFrame")));
}

// Only the dialog on top keeps the keyboard; once it closes, the one under it has it again.
void TestControlsAccessibility::stackedDialogsKeepTheKeyboard()
{
    norvi::DialogHost *host = overlay();
    QVERIFY(host);
    QVERIFY(host->openConfirm(QStringLiteral("Remove the device?"), QString(), QStringLiteral("Remove")));
    QQuickItem *below = topFrame();
    QVERIFY(below);
    // Leaves the focus on Remove, the control that has to get it back once the upper dialog
    // closes.
    QCOMPARE(tabThrough(below, QStringLiteral(">>")),
             (QStringList{QStringLiteral("Cancel"), QStringLiteral("Remove")}));

    QVERIFY(host->openConfirm(QStringLiteral("Sign out everywhere?"), QString(), QStringLiteral("Sign out")));
    QQuickItem *top = topFrame();
    // topFrame() can settle on the lower frame, whose Cancel is already visible, so the two are
    // compared explicitly.
    QVERIFY(top && top != below);
    // Waits for the focus to move to the new dialog, on its frame or inside it, before any Tab is
    // sent.
    QTRY_VERIFY(top == m_window.activeFocusItem() || top->isAncestorOf(m_window.activeFocusItem()));
    QCOMPARE(tabThrough(top, QStringLiteral(">><")),
             (QStringList{QStringLiteral("Cancel"), QStringLiteral("Sign out"), QStringLiteral("Cancel")}));

    QTest::keyClick(&m_window, Qt::Key_Escape);
    // One Escape closes only the upper dialog, so the count drops from 2 to 1.
    QTRY_COMPARE(host->dialogCount(), 1);
    QTRY_VERIFY(findItems(m_window.contentItem(), QStringLiteral("dialogFrame")).size() == 1);
    // Back on the control it had in the dialog below.
    QTRY_VERIFY(below->isAncestorOf(m_window.activeFocusItem()));
    QCOMPARE(focusedNode(m_window)->text(QAccessible::Name), QStringLiteral("Remove"));
    // Remove is the last control, so the next Tab goes round to Cancel, as it did before the
    // second dialog opened.
    QCOMPARE(tabThrough(below, QStringLiteral(">")), QStringList{QStringLiteral("Cancel")});

    QTest::keyClick(&m_window, Qt::Key_Escape);
    QTRY_COMPARE(host->dialogCount(), 0);
    QTRY_VERIFY(!findItem(m_window.contentItem(), QStringLiteral("dialogFrame")));
}

void TestControlsAccessibility::toastIsAnAlert()
{
    norvi::DialogHost *host = overlay();
    QVERIFY(host);
    host->showToast(QStringLiteral("Copied"));
    // The toast is looked up in the accessibility tree only once it is on screen.
    QTRY_VERIFY(shown(findItem(m_window.contentItem(), QStringLiteral("toast"))));
    const auto nodes = reachable(accessibleOf(&m_window));
    QVERIFY2(findAccessible(nodes, QAccessible::AlertMessage, QStringLiteral("Copied")),
             qPrintable(describe(nodes)));
    // Takes the toast down so that it does not stay over the shared scene.
    host->hideToast();
}

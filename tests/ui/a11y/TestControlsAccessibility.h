#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace norvi {
class DialogHost;
}

// Each kind of shared control as a screen reader and a keyboard user meet it: its role and name in
// both languages, its press action doing what a click does, the Tab order with the focus ring,
// and a dialog that keeps the keyboard to itself.
class TestControlsAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rolesAndNames_data();
    void rolesAndNames();
    void pressDoesWhatClickDoes();
    void tabOrderAndKeys();
    void dialogIsModalToKeyboard();
    void dialogTabGoesRound_data();
    void dialogTabGoesRound();
    void stackedDialogsKeepTheKeyboard();
    void toastIsAnAlert();
    void cleanupTestCase();

private:
    QQuickItem *item(const char *name) const;
    norvi::DialogHost *overlay() const;
    // The frame of the dialog on top, once its controls are shown; nullptr when none comes up.
    QQuickItem *topFrame() const;
    // Presses Tab for each '>' and Shift+Tab for each '<' of `keys`; the names the focus lands
    // on. Fails the test when the focus is ever, even for a moment, outside `frame`.
    QStringList tabThrough(QQuickItem *frame, const QString &keys);

    QQuickWindow m_window;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_root;
};

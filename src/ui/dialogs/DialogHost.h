#pragma once

#include "DialogRequest.h"
#include "Prompter.h"

#include <QCoroTask>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class Clock;
class ClockTimer;

// The layer over a window's content where dialogs and toasts appear (NOverlay in QML draws it).
// Dialogs stack: each is a DialogRequest; toasts never queue, a new one replaces the one on
// screen at once. Every item of the window reaches its host with of(), and C++ view models get
// the same questions through prompter().
class DialogHost : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QObject *> dialogs READ dialogs NOTIFY dialogsChanged)
    Q_PROPERTY(int dialogCount READ dialogCount NOTIFY dialogsChanged)
    Q_PROPERTY(QQuickItem *backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)
    Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool toastError READ toastError NOTIFY toastChanged)
    Q_PROPERTY(bool toastShown READ toastShown NOTIFY toastChanged)
    Q_PROPERTY(int toastSerial READ toastSerial NOTIFY toastChanged)

public:
    explicit DialogHost(QQuickItem *parent = nullptr);
    ~DialogHost() override;

    // The host of the window that context (an item, a window, or an object below an item) is
    // shown in; nullptr when there is none.
    static DialogHost *of(const QObject *context);

    QList<QObject *> dialogs() const;
    int dialogCount() const { return int(m_dialogs.size()); }
    QQuickItem *backdrop() const { return m_backdrop; }
    void setBackdrop(QQuickItem *backdrop);

    QString toastText() const { return m_toastText; }
    bool toastError() const { return m_toastError; }
    bool toastShown() const { return m_toastShown; }
    int toastSerial() const { return m_toastSerial; }

    // The clock that times toasts (3 s, 6 s for errors); the system clock unless a test sets one.
    void setClock(Clock *clock);

    Q_INVOKABLE norvi::DialogRequest *openDialog(QQmlComponent *content, qreal width = 560);
    Q_INVOKABLE norvi::DialogRequest *openConfirm(const QString &title, const QString &message,
                                                  const QString &confirmLabel, bool danger = false);
    // options: title, actionLabel, message, hint, initial, validate (a function), danger,
    // capitalization ("none", "sentences", "characters").
    Q_INVOKABLE norvi::DialogRequest *openPrompt(const QJSValue &options);
    Q_INVOKABLE void showToast(const QString &text, bool error = false);
    Q_INVOKABLE void hideToast();
    // The top dialog's barrier was clicked.
    Q_INVOKABLE void dismissTop();

    QCoro::Task<std::optional<QVariant>> showDialog(QQmlComponent *content, qreal width = 560);
    QCoro::Task<bool> confirm(ConfirmOptions options);
    QCoro::Task<std::optional<QString>> promptText(PromptOptions options);
    QCoro::Task<std::optional<ProxyLogin>> askProxyCredentials(QString proxyHost);

    // The questions of this host for C++ view models; it answers "no" once the host is gone.
    Prompter *prompter() const { return m_prompter; }

Q_SIGNALS:
    // A dialog was pushed; the view makes its frame (NOverlay).
    void dialogOpened(norvi::DialogRequest *request);
    void dialogsChanged();
    void backdropChanged();
    void toastChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    DialogRequest *push(DialogRequest *request);
    DialogRequest *makePrompt(const PromptOptions &options);
    void registerWindow(QQuickWindow *window);

    QList<DialogRequest *> m_dialogs;
    QPointer<QQuickItem> m_backdrop;
    // Only a key of the registry of hosts, never dereferenced: the window may be gone first.
    const QQuickWindow *m_window = nullptr;
    Prompter *m_prompter = nullptr;

    Clock *m_clock = nullptr;
    ClockTimer *m_toastTimer = nullptr;
    QString m_toastText;
    bool m_toastError = false;
    bool m_toastShown = false;
    int m_toastSerial = 0;
};

} // namespace norvi

#pragma once

#include "api/ApiEnums.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace norvi {

class Clock;
class FileOpener;
class SaveFolders;
class SavePathPrompt;
class ClipboardWiper;

// The recovery key screen: shows a freshly issued key once and lets the user go on only after
// typing its last four characters. Copy and Save PDF record how the key was kept; done hands that
// to the owner's action (the session reports it to the service). Save PDF asks where, in a save
// dialog that opens in Downloads, else Documents, else the home folder.
//
// The key stays in memory only: it reaches the clipboard on Copy and a file only as the PDF the
// user asks for, and never a log or an error text.
class RecoveryKeyViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QStringList groups READ groups NOTIFY keyChanged)
    // The account's sign-in name; empty when the session holds none.
    Q_PROPERTY(QString handle READ handle WRITE setHandle NOTIFY handleChanged)
    Q_PROPERTY(QString checkText READ checkText WRITE setCheckText NOTIFY checkTextChanged)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY confirmedChanged)
    Q_PROPERTY(norvi::ApiEnums::RecoverySaveMethod saveMethod READ saveMethod NOTIFY saveMethodChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
    // Why the last Save PDF failed, shown on the page beside the button; empty when it did not.
    Q_PROPERTY(QString error READ error NOTIFY infoChanged)
    // The window's dialog host, for the error toast; a prompter handed in from C++ takes precedence.
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)

public:
    using DoneAction = std::function<QCoro::Task<>(RecoverySaveMethod)>;

    // The check field takes one character more than it needs, so a stray hyphen still fits.
    static constexpr int kCheckMaxLength = 5;

    explicit RecoveryKeyViewModel(QObject *parent = nullptr);
    ~RecoveryKeyViewModel() override;

    QString key() const { return m_key; }
    void setKey(const QString &key);
    QStringList groups() const;
    QString handle() const { return m_handle; }
    void setHandle(const QString &handle);
    QString checkText() const { return m_checkText; }
    void setCheckText(const QString &text);
    bool confirmed() const;
    RecoverySaveMethod saveMethod() const { return m_saveMethod; }
    bool busy() const { return m_busy; }
    bool saving() const { return m_saving; }
    QString info() const { return m_info ? m_info() : QString(); }
    QString error() const { return m_error ? m_error() : QString(); }
    DialogHost *dialogHost() const;
    void setDialogHost(DialogHost *host);

    // The services; each falls back to the system's own when not handed in. The view model does
    // not own them, and they must outlive it.
    void setOnDone(DoneAction action) { m_onDone = std::move(action); }
    // The key leaves the clipboard after a minute, or when the program ends, if still there.
    void setClipboard(ClipboardWiper *clipboard) { m_clipboard = clipboard; }
    void setFolders(SaveFolders *folders) { m_folders = folders; }
    void setFileOpener(FileOpener *opener) { m_opener = opener; }
    // Where to save the PDF; without one the screen's file dialog is asked (savePathWanted()).
    void setSavePrompt(SavePathPrompt *prompt) { m_savePrompt = prompt; }
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }
    void setClock(Clock *clock) { m_clock = clock; }

    // "NorviID-recovery-key_" + the file stamp of now + ".pdf".
    static QString fileName(const QDateTime &now);

    Q_INVOKABLE void copy();
    Q_INVOKABLE void savePdf();
    Q_INVOKABLE void done();
    // The screen's file dialog answers savePathWanted(): a file chosen, or cancelled.
    Q_INVOKABLE void choosePath(const QUrl &file);
    Q_INVOKABLE void cancelPathChoice();

    // The same as savePdf(), ending when the file is written and opened or the failure shown.
    QCoro::Task<> savePdfAsync();
    // The same as done(); a failure of the on-done action is passed on.
    QCoro::Task<> doneAsync();

Q_SIGNALS:
    void keyChanged();
    void handleChanged();
    void checkTextChanged();
    void confirmedChanged();
    void saveMethodChanged();
    void busyChanged();
    void savingChanged();
    void infoChanged();
    void dialogHostChanged();
    // The screen should ask where to save: its file dialog opens in folder with fileName
    // proposed, and answers through choosePath() or cancelPathChoice().
    void savePathWanted(const QUrl &folder, const QString &fileName);
    // The on-done action completed with this method.
    void finished(norvi::ApiEnums::RecoverySaveMethod method);

private:
    void setSaveMethod(RecoverySaveMethod method);
    void setBusy(bool busy);
    void setSaving(bool saving);
    // Each is read in the current language whenever it is shown; null for none.
    void setInfo(std::function<QString()> info);
    void updateConfirmed(bool before);
    Prompter *prompter() const;
    QString startFolder() const;
    void setError(std::function<QString()> error);

    QString m_key;
    QString m_handle;
    QString m_checkText;
    RecoverySaveMethod m_saveMethod = RecoverySaveMethod::written;
    bool m_busy = false;
    bool m_saving = false;
    std::function<QString()> m_info;
    std::function<QString()> m_error;

    DoneAction m_onDone;
    ClipboardWiper *m_clipboard = nullptr;
    SaveFolders *m_folders = nullptr;
    FileOpener *m_opener = nullptr;
    SavePathPrompt *m_savePrompt = nullptr;
    QPointer<Prompter> m_prompter;
    QPointer<DialogHost> m_dialogHost;
    Clock *m_clock = nullptr;

    class ScreenSavePrompt;
    struct Defaults;
    std::unique_ptr<Defaults> m_defaults;
};

} // namespace norvi

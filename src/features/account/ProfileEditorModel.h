#pragma once

#include "api/Models.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

// What a save sends: the e-mail is a new text, an explicit clearing (the account had one and the
// field is now empty), or left out (the account never had one and the field is empty).
struct ProfileUpdate
{
    QString displayName;
    QString locale;
    std::optional<QString> email;
    bool clearEmail = false;

    // From the fields as typed and the account as it was; the texts are trimmed.
    static ProfileUpdate of(const QString &name, const QString &email, const QString &locale,
                            const Me &before);
};

// The profile editor in its dialog: the name, the e-mail and the account's language, starting
// from the account (not from the app's language). Save is possible while the trimmed name is not
// empty; a failed save keeps the input and allows another try. A save that went through makes the
// answer the session's account, switches the app to its language when that differs, and emits
// saved(), on which the dialog closes. A save still running when the dialog goes lands all the
// same (the service has taken it): the account and the language follow it and saved() tells the
// page, which reloads; only a failure is no longer shown.
class ProfileEditorModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputChanged)
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY inputChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY busyChanged)

public:
    explicit ProfileEditorModel(QObject *parent = nullptr);
    ~ProfileEditorModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    DialogHost *dialogHost() const { return m_dialogHost; }
    void setDialogHost(DialogHost *host);
    // Tests replace the prompter and the settings; none set means the dialog host's and the
    // process's.
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }
    void setSettings(AppSettings *settings) { m_settings = settings; }

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString locale() const { return m_locale; }
    void setLocale(const QString &locale);
    bool busy() const { return m_busy; }
    bool canSave() const { return !m_busy && !m_name.trimmed().isEmpty(); }

    // Takes the fields from the session's account; the dialog does it when it opens.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void save();
    // The dialog has gone: an answer still on its way changes nothing any more.
    Q_INVOKABLE void detach();
    // true when the service took the change.
    QCoro::Task<bool> saveAsync();
    // The dialog has gone and no save is running.
    bool finished() const { return !m_presence && !m_busy; }

    void classBegin() override {}
    void componentComplete() override { reset(); }

Q_SIGNALS:
    void sessionChanged();
    void dialogHostChanged();
    void inputChanged();
    void busyChanged();
    void saved();
    // detach() was called, or a save that outlived the dialog ended.
    void finishedChanged();

private:
    Prompter *prompter() const;
    AppSettings &settings() const;
    void setBusy(bool busy);

    QPointer<IdSession> m_session;
    QPointer<DialogHost> m_dialogHost;
    QPointer<Prompter> m_prompter;
    QPointer<AppSettings> m_settings;
    // Lives until detach(): a failure is shown only while it exists.
    QPointer<QObject> m_presence;
    std::optional<Me> m_before;
    QString m_name;
    QString m_email;
    QString m_locale;
    bool m_busy = false;
};

} // namespace norvi

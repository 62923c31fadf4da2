#pragma once

#include "DataLoader.h"
#include "DesktopActions.h"
#include "SubPages.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace norvi {

class Clock;
class IdSessionSource;

// The common part of every signed-in tab page's view model: the session it reads and changes the
// account through, the page's one DataLoader (reloaded on every new session revision), and the
// helpers a page acts with: the prompter for questions and toasts, the desktop (links,
// clipboard), the clock and the sub-pages. A page model derives from PageModel<Data> over it,
// fetches its typed data in fetch(), and turns data() into its own typed properties and
// RecordListModels in loaded().
//
// A QML page creates its model with `session: root.session`; loading starts when the component
// completes (or on start() from a test) and stops counting once the view calls detach(): from
// then on nothing the page started shows a toast or touches the loaded state.
class PageViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the page view models")
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(norvi::DataLoader *loader READ loader CONSTANT)
    // The window's dialog host, for questions and toasts; a prompter handed in from C++ wins.
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)
    Q_PROPERTY(norvi::SubPages *pages READ pages WRITE setPages NOTIFY pagesChanged)

public:
    explicit PageViewModel(QObject *parent = nullptr);
    ~PageViewModel() override;

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    DataLoader *loader() const { return m_loader; }
    DialogHost *dialogHost() const { return m_dialogHost; }
    void setDialogHost(DialogHost *host);
    SubPages *pages() const { return m_pages; }
    void setPages(SubPages *pages);

    // Replace the services for tests; none set means the session's clock, the dialog host's
    // prompter and the real desktop.
    void setClock(Clock *clock) { m_clock = clock; }
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }
    void setActions(DesktopActions *actions) { m_actions = actions; }

    Clock &clock() const;
    Prompter *prompter() const;
    DesktopActions &actions() const { return m_actions ? *m_actions : DesktopActions::system(); }

    // The page is on screen: follow the session and load. Once; needs the session.
    Q_INVOKABLE void start();
    // The page is gone.
    Q_INVOKABLE void detach();
    bool shown() const { return m_presence != nullptr; }

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void sessionChanged();
    void dialogHostChanged();
    void pagesChanged();
    // The loaded data changed, or the language did: every derived property may read differently.
    void contentChanged();

protected:
    // The loader's load; PageModel<Data> implements it over the subclass's typed fetch().
    virtual QCoro::Task<QVariant> load() = 0;
    // The loader's state moved (new data, or a failure over none); called before contentChanged.
    virtual void loaded() {}
    // The session notified (its inbox, its account); pages that show session data override.
    virtual void sessionNotified() {}

    // Awaits a service call the page made; its failure becomes an error toast unless the page has
    // gone meanwhile. true when it completed. Calls are passed as tasks, not as lambdas: GCC 12
    // mishandles the captures of a lambda coroutine kept in a std::function.
    QCoro::Task<bool> attempt(QCoro::Task<> call);
    // A call whose answer the page does not need, for attempt().
    template <typename T> static QCoro::Task<> ignoringResult(QCoro::Task<T> call)
    {
        co_await std::move(call);
    }
    // A toast, only while the page is shown.
    void toast(const QString &text, bool error = false);
    // Reloads the page's data and waits for it; the result is dropped if the page went.
    QCoro::Task<> reload();
    // Asks the session to verify the user for one sensitive action; act only on true.
    QCoro::Task<bool> verifyUser(QString reason);
    // Issues a new recovery key after a confirmation and the user's verification, has the shell
    // show it, and waits until its page has closed. true only when the service recorded that the
    // user kept the key. (RecoveryKeyRotation.cpp)
    QCoro::Task<bool> startRecoveryKeyRotation();

private:
    void onLoaderState();

    QPointer<IdSession> m_session;
    IdSessionSource *m_source = nullptr;
    DataLoader *m_loader;
    QPointer<DialogHost> m_dialogHost;
    QPointer<Prompter> m_prompter;
    QPointer<SubPages> m_pages;
    Clock *m_clock = nullptr;
    DesktopActions *m_actions = nullptr;
    // Lives from start() to detach(): attempt's failures are shown only while it exists.
    QPointer<QObject> m_presence;
    bool m_started = false;
    QMetaObject::Connection m_sessionLink;
};

} // namespace norvi

/*
 * Ties a page to its session, its loader and its dialogs. The setters come first, then start()
 * links the session and begins loading; each loader state change runs loaded() and then
 * contentChanged, until detach() cuts the page off. m_presence is the object whose lifetime
 * decides whether a late failure may still show a toast.
 */
#include "PageViewModel.h"

#include "FeatureHelpers.h"
#include "IdSessionSource.h"
#include "SubPages.h"
#include "UiLog.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

namespace norvi {

PageViewModel::PageViewModel(QObject *parent)
    : QObject(parent)
    , m_loader(new DataLoader(this))
{
    // The loader is a child of this object and calls the virtual load() only when a load runs, not
    // during construction.
    m_loader->setLoader([this]() -> QCoro::Task<QVariant> { return load(); });
    connect(m_loader, &DataLoader::stateChanged, this, &PageViewModel::onLoaderState);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &PageViewModel::contentChanged);
}

PageViewModel::~PageViewModel()
{
    // Deleted before the base destructor runs, so a pending attempt() finds its context gone and
    // shows no toast.
    delete m_presence;
}

void PageViewModel::setSession(IdSession *session)
{
    if (m_session == session) {
        return;
    }
    // The session link and the loader's connection are made once in start(), so a later change of
    // session is refused with a warning.
    if (m_started) {
        qCWarning(lcUi) << "the session of a page that is on screen cannot change";
        return;
    }
    m_session = session;
    delete m_source;
    m_source = session ? new IdSessionSource(session, this) : nullptr;
    m_loader->setSession(m_source);
    Q_EMIT sessionChanged();
}

void PageViewModel::setDialogHost(DialogHost *host)
{
    if (m_dialogHost != host) {
        m_dialogHost = host;
        Q_EMIT dialogHostChanged();
    }
}

void PageViewModel::setPages(SubPages *pages)
{
    if (m_pages != pages) {
        m_pages = pages;
        Q_EMIT pagesChanged();
    }
}

// A clock set on the page wins, then the session's clock, then the system clock.
Clock &PageViewModel::clock() const
{
    if (m_clock) {
        return *m_clock;
    }
    return m_session ? m_session->clock() : Clock::system();
}

Prompter *PageViewModel::prompter() const
{
    if (m_prompter) {
        return m_prompter;
    }
    return m_dialogHost ? m_dialogHost->prompter() : nullptr;
}

void PageViewModel::start()
{
    if (m_started) {
        return;
    }
    if (!m_session) {
        qCWarning(lcUi) << metaObject()->className() << "started without a session";
        return;
    }
    // Not reset by detach(), so a page starts once. A start without a session returns above and
    // may be tried again.
    m_started = true;
    m_presence = new QObject(this);
    m_sessionLink = connect(m_session, &IdSession::changed, this, [this] {
        // The subclass updates itself first, so that getters read in response to contentChanged
        // see the new values.
        sessionNotified();
        Q_EMIT contentChanged();
    });
    m_loader->start();
}

void PageViewModel::detach()
{
    delete m_presence;
    disconnect(m_sessionLink);
    // The loader stops following the session; a load still on its way is dropped by its owner's
    // check below.
    m_loader->setSession(nullptr);
}

void PageViewModel::onLoaderState()
{
    if (!shown()) {
        return;
    }
    loaded();
    Q_EMIT contentChanged();
}

QCoro::Task<bool> PageViewModel::attempt(QCoro::Task<> call)
{
    // After detach() the context is null: the call is still awaited and its result returned, but a
    // failure stays silent.
    co_return co_await norvi::attempt(m_presence.data(), prompter(), std::move(call));
}

void PageViewModel::toast(const QString &text, bool error)
{
    if (shown()) {
        if (Prompter *p = prompter()) {
            p->showToast(text, error);
        }
    }
}

QCoro::Task<bool> PageViewModel::verifyUser(QString reason)
{
    // With no session set, m_source is null and unlockFor() answers false.
    co_return co_await norvi::unlockFor(m_source, prompter(), std::move(reason));
}

QCoro::Task<> PageViewModel::reload()
{
    if (shown()) {
        co_await m_loader->reload();
    }
}

} // namespace norvi

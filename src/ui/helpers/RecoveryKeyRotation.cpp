// The new recovery key of PageViewModel, shared by the pages that offer it.

#include "FeatureHelpers.h"
#include "IdSessionSource.h"
#include "NewRecoveryKey.h"
#include "PageViewModel.h"
#include "UiLog.h"
#include "api/NorviApi.h"
#include "async/DescribeFailure.h"
#include "l10n/Tr.h"

#include <QCoroSignal>
#include <QQmlEngine>

#include <stdexcept>

namespace norvi {

namespace {

// The key lands in the caller's frame, which waits for this call.
QCoro::Task<> issueInto(NorviApi &api, QString &key)
{
    key = co_await api.rotateRecoveryKey();
}

QCoro::Task<> reportKept(QPointer<IdSession> session, RecoverySaveMethod method)
{
    if (!session) {
        throw std::runtime_error("no session");
    }
    co_await session->api().markRecoveryKeySaved(method);
}

} // namespace

QCoro::Task<bool> PageViewModel::startRecoveryKeyRotation()
{
    Prompter *ask = prompter();
    if (!ask || !m_session) {
        co_return false;
    }
    QPointer<PageViewModel> self(this);
    ConfirmOptions options;
    options.title = norvi::tr(QStringLiteral("Выпустить новый ключ восстановления?"),
                              QStringLiteral("Issue a new recovery key?"));
    options.message = norvi::tr(
        QStringLiteral("Прежний ключ сразу перестанет действовать. Новый ключ показывается один раз, "
                       "сохраните его в надёжном месте."),
        QStringLiteral("The previous key stops working immediately. The new key is shown once, so keep it "
                       "somewhere safe."));
    options.confirmLabel = norvi::tr(QStringLiteral("Выпустить"), QStringLiteral("Issue"));
    const bool confirmed = co_await ask->confirm(std::move(options));
    if (!self || !shown() || !confirmed) {
        co_return false;
    }
    const bool unlocked =
        co_await verifyUser(norvi::tr(QStringLiteral("Подтвердите выпуск нового ключа восстановления"),
                                      QStringLiteral("Confirm issuing a new recovery key")));
    if (!self || !shown() || !unlocked || !m_session) {
        co_return false;
    }

    // From here on the old key is void: the new one is shown even if this page goes meanwhile,
    // since the user could not get it back any other way.
    QPointer<IdSession> session = m_session;
    QPointer<SubPages> pages = m_pages;
    QString key;
    const bool issued = co_await attempt(issueInto(session->api(), key));
    if (!issued) {
        co_return false;
    }
    // The key's page names the account (on screen and in the PDF); a session that could not fetch
    // the account at start asks for it now. Without it the key is shown all the same.
    if (session && !session->me()) {
        try {
            Me me = co_await session->api().me();
            if (session && session->status() == SessionStatus::signedIn) {
                session->replaceMe(std::move(me));
            }
        } catch (...) {
            qCInfo(lcUi).noquote() << "the account for the new recovery key could not be fetched:"
                                   << describeFailure(std::current_exception());
        }
    }
    auto *request = new NewRecoveryKey(
        std::move(key), [session](RecoverySaveMethod method) { return reportKept(session, method); });
    // This flow deletes it; QML only borrows it.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    if (pages) {
        pages->showNewRecoveryKey(request);
    }
    if (!request->isOpen()) {
        qCWarning(lcUi) << "a new recovery key was issued but no page could show it";
        delete request;
        co_return false;
    }
    if (!request->isClosed()) {
        co_await qCoro(request, &NewRecoveryKey::closed);
    }
    const bool saved = request->saved();
    request->deleteLater();
    if (saved) {
        qCInfo(lcUi) << "a new recovery key was issued and kept";
    }
    co_return saved;
}

} // namespace norvi

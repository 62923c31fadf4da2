#include "NewRecoveryKey.h"

#include "UiLog.h"

namespace norvi {

NewRecoveryKey::NewRecoveryKey(QString key, Report report, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_report(std::move(report))
{}

NewRecoveryKey::~NewRecoveryKey()
{
    // The text's own buffer: a copy handed to QML lives on in the key page until it goes.
    m_key.fill(QLatin1Char('0'));
}

QCoro::Task<> NewRecoveryKey::keep(QPointer<NewRecoveryKey> request, RecoverySaveMethod method)
{
    if (!request || request->m_reporting || request->m_saved || request->m_closed) {
        co_return;
    }
    request->m_reporting = true;
    // Held here: the request may go while the report is on its way.
    const Report report = request->m_report;
    bool recorded = false;
    try {
        if (report) {
            co_await report(method);
            recorded = true;
        }
    } catch (...) {
        // The user has the key; only the mark is missing, and the protection checks will say so.
        qCInfo(lcUi) << "the service did not record how the new recovery key was kept";
    }
    if (!request) {
        co_return;
    }
    request->m_reporting = false;
    request->m_saved = recorded;
    Q_EMIT request->closeWanted();
}

void NewRecoveryKey::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    Q_EMIT closed();
}

} // namespace norvi

/*
 * Joins a recovery key request to the page's view model. QML may set the two in either order: both
 * setters call bind(), which does nothing until both are there.
 */
#include "NewKeyLink.h"

#include "recoverykey/RecoveryKeyViewModel.h"

namespace norvi {

void NewKeyLink::setRequest(NewRecoveryKey *request)
{
    if (m_request != request) {
        m_request = request;
        bind();
        Q_EMIT requestChanged();
    }
}

QObject *NewKeyLink::model() const
{
    return m_model.data();
}

void NewKeyLink::setModel(QObject *model)
{
    auto *keyModel = qobject_cast<RecoveryKeyViewModel *>(model);
    if (m_model != keyModel) {
        m_model = keyModel;
        bind();
        Q_EMIT modelChanged();
    }
}

void NewKeyLink::bind()
{
    if (!m_request || !m_model) {
        return;
    }
    m_model->setKey(m_request->key());
    // The callback may outlive the request, so it holds a weak pointer and passes null on, not a
    // dangling address.
    QPointer<NewRecoveryKey> request = m_request;
    m_model->setOnDone(
        [request](RecoverySaveMethod method) { return NewRecoveryKey::keep(request, method); });
}

} // namespace norvi

#pragma once

#include "helpers/NewRecoveryKey.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class RecoveryKeyViewModel;

// Puts a newly issued recovery key on the recovery key page and makes the page's "I have saved
// the key" report how it was kept, so the page shows its spinner until the service has answered.
class NewKeyLink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::NewRecoveryKey *request READ request WRITE setRequest NOTIFY requestChanged)
    // The page's RecoveryKeyViewModel.
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)

public:
    using QObject::QObject;

    NewRecoveryKey *request() const { return m_request; }
    void setRequest(NewRecoveryKey *request);
    QObject *model() const;
    void setModel(QObject *model);

Q_SIGNALS:
    void requestChanged();
    void modelChanged();

private:
    void bind();

    QPointer<NewRecoveryKey> m_request;
    QPointer<RecoveryKeyViewModel> m_model;
};

} // namespace norvi

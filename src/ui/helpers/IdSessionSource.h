#pragma once

#include "SessionSource.h"

#include <QPointer>

namespace norvi {

class IdSession;

// The real session as the signed-in pages see it: its revision, its change notifications and its
// unlock through the platform's user verification.
class IdSessionSource : public SessionSource
{
    Q_OBJECT

public:
    explicit IdSessionSource(IdSession *session, QObject *parent = nullptr);

    IdSession *session() const { return m_session; }

    int revision() const override;
    QCoro::Task<UnlockVerdict> unlock(QString reason) override;

private:
    QPointer<IdSession> m_session;
};

} // namespace norvi

#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>

namespace norvi::http {

// One device-token exchange awaited by any number of callers. Whoever runs the exchange settles
// it once; every waiter then gets the same token or the same failure. Waiters hold it through a
// shared_ptr, so it outlives the client's reference to it.
class SharedTokenRequest : public QObject
{
    Q_OBJECT
public:
    void resolve(QString token);
    void fail(std::exception_ptr error);
    bool isSettled() const { return m_settled; }

    static QCoro::Task<QString> wait(std::shared_ptr<SharedTokenRequest> request);

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    QString m_token;
    std::exception_ptr m_error;
};

} // namespace norvi::http

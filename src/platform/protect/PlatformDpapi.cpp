/*
 * Chooses at compile time how this platform seals files and remembers the proxy credentials.
 * Neither function waits for anything: createDpapi() returns an object whose preparation comes
 * later, and proxyCredentialsStore() returns a pair of coroutines that do their work when called.
 * The two coroutines share one backend object through a shared_ptr, so it lives as long as either
 * of them. Failures end in an empty optional or false, so losing the remembered credentials does
 * not stop the caller.
 */
#include "PlatformDpapi.h"

#include "crypto/SecretBox.h"

#include <QLoggingCategory>

#ifdef Q_OS_WIN
#include "WindowsDpapi.h"
#else
#include "linux/KeychainSecretService.h"
#include "linux/SodiumDpapi.h"
#include "time/Clock.h"

#include <QDir>
#include <QStandardPaths>
#endif

namespace norvi::platform {

std::unique_ptr<Dpapi> createDpapi([[maybe_unused]] const QString &keyDirectory)
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsDpapi>();
#else
    QString directory = keyDirectory;
    if (directory.isEmpty()) {
        directory = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                        .filePath(QStringLiteral("NorviID"));
    }
    return std::make_unique<SodiumDpapi>(
        directory, std::make_unique<KeychainSecretService>(QStringLiteral("NorviID"), Clock::system()));
#endif
}

namespace {
Q_LOGGING_CATEGORY(lcProxyStore, "norvi.proxy")
} // namespace

ProxyCredentials::Store proxyCredentialsStore()
{
    ProxyCredentials::Store store;
#ifdef Q_OS_WIN
    std::shared_ptr<SecretBox> box = SecretBox::platform(QStringLiteral("proxy"));
    // The captures live in the closure, not in the coroutine frame, so the store must outlive a
    // read or write it has started.
    store.read = [box]() -> QCoro::Task<std::optional<QByteArray>> {
        try {
            const std::optional<QString> text = co_await box->read();
            if (!text)
                co_return std::nullopt;
            co_return text->toUtf8();
        } catch (const std::exception &) {
            qCInfo(lcProxyStore) << "the remembered proxy credentials cannot be read";
            co_return std::nullopt;
        }
    };
    store.write = [box](QByteArray value) -> QCoro::Task<bool> {
        try {
            // An empty value deletes the entry here, while the Linux branch below stores it as an
            // empty entry.
            if (value.isEmpty())
                co_await box->remove();
            else
                co_await box->write(QString::fromUtf8(value));
            co_return true;
        } catch (const std::exception &) {
            co_return false;
        }
    };
#else
    auto service = std::make_shared<KeychainSecretService>(QStringLiteral("NorviID"), Clock::system());
    const QString key = QStringLiteral("proxy-credentials");
    store.read = [service, key]() -> QCoro::Task<std::optional<QByteArray>> {
        const SecretService::Reply reply = co_await service->read(key);
        if (reply.outcome != SecretService::Outcome::Done) {
            // A missing entry is the normal state before anything was remembered, so it is not
            // logged.
            if (reply.outcome != SecretService::Outcome::NotFound)
                qCInfo(lcProxyStore) << "the secret store did not give the proxy credentials";
            co_return std::nullopt;
        }
        // After an empty write this can be an optional that holds zero bytes, which a caller has
        // to treat like nullopt.
        co_return reply.data;
    };
    // An empty entry stands for none.
    store.write = [service, key](QByteArray value) -> QCoro::Task<bool> {
        const SecretService::Reply reply = co_await service->write(key, std::move(value));
        co_return reply.outcome == SecretService::Outcome::Done;
    };
#endif
    return store;
}

} // namespace norvi::platform

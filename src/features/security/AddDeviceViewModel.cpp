/*
 * Shows a short-lived pairing code and notices when a device has used it. The first loaded()
 * records the known devices and starts issueAsync(), which verifies the user, fetches a code and
 * starts a one-second ticker. tick() ends the code when its time is up; a later loaded() that
 * finds a new device has checkJoined() ask whether the code was spent. The phase ties these steps
 * together, and code that resumes after a wait checks that the model still exists before using it.
 */
#include "AddDeviceViewModel.h"

#include "SecurityLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "async/Detached.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "logic/LeftText.h"
#include "state/IdSession.h"
#include "time/Clock.h"

#include <chrono>

namespace norvi {

AddDeviceViewModel::AddDeviceViewModel(QObject *parent)
    : PageModel(parent)
{}

AddDeviceViewModel::~AddDeviceViewModel()
{
    forgetCode();
}

QStringList AddDeviceViewModel::codeGroups() const
{
    if (!m_code)
        return {};
    // Splits after the fourth character: "12345678" gives "1234" and "5678".
    return {m_code->code.left(4), m_code->code.mid(4)};
}

qint64 AddDeviceViewModel::msLeft() const
{
    if (!m_code)
        return 0;
    // Never negative: 1500 ms before expiry gives 1500, and any time after it gives 0. The
    // explicit type is needed because the literal 0 is an int.
    return std::max<qint64>(0, clock().nowUtc().msecsTo(m_code->expiresAt));
}

QString AddDeviceViewModel::leftText() const
{
    if (!m_code)
        return {};
    return norvi::leftText(std::chrono::milliseconds(msLeft()));
}

void AddDeviceViewModel::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT phaseChanged();
    // Sent along with the phase so the countdown refreshes at once rather than up to a second
    // later.
    Q_EMIT ticked();
}

// Runs on expiry, joining, detach and destruction; a repeated call finds no code and does nothing
// more.
void AddDeviceViewModel::forgetCode()
{
    if (m_ticker)
        m_ticker->stop();
    if (m_code) {
        // Overwritten before it is let go, so the freed memory does not keep the secret.
        m_code->code.fill(QLatin1Char('0'));
        m_code->link.fill(QLatin1Char('0'));
        m_code.reset();
    }
}

void AddDeviceViewModel::detach()
{
    forgetCode();
    PageViewModel::detach();
}

void AddDeviceViewModel::tick()
{
    if (m_phase != Phase::Showing)
        return;
    if (msLeft() <= 0) {
        // The code goes before the phase changes, so whoever reacts to Expired already finds no
        // code and no time left.
        forgetCode();
        setPhase(Phase::Expired);
        return;
    }
    Q_EMIT ticked();
}

QCoro::Task<SecurityOverview> AddDeviceViewModel::fetch()
{
    co_return co_await session()->api().security();
}

void AddDeviceViewModel::loaded()
{
    if (!data())
        return;
    const SecurityOverview &security = *data();
    QSet<QString> ids;
    QList<DeviceInfo> newcomers;
    for (const DeviceInfo &device : security.devices) {
        ids.insert(device.id);
        // An unset m_known means that no load has finished yet, unlike an empty set. With a and b
        // known, a load of a, b and c makes c the newcomer.
        if (m_known && !m_known->contains(device.id))
            newcomers.append(device);
    }
    if (!m_known) {
        m_known = ids;
        runDetached(ignoringResult(issueAsync()), lcSecurity, "pairing code");
        return;
    }
    m_known = ids;
    if (!newcomers.isEmpty() && m_phase == Phase::Showing)
        runDetached(checkJoined(newcomers.last().name), lcSecurity, "pairing code use");
}

QCoro::Task<> AddDeviceViewModel::checkJoined(QString name)
{
    // A device may join the account another way while the code is shown; the code's own device
    // has spent it, which a lookup tells without spending anything.
    if (!m_code)
        co_return;
    QPointer<AddDeviceViewModel> self(this);
    const QString code = m_code->code;
    bool spent = false;
    try {
        co_await session()->api().lookupPairing(code);
    } catch (const ApiException &error) {
        // A lookup that succeeds means the code is still unused; other API errors prove nothing,
        // so the code stays on screen.
        spent = error.code() == ErrorCode::requestExpired;
    }
    // The wait may have outlived the model or the page, or tick() may have expired the code
    // meanwhile.
    if (!self || !shown() || !spent || m_phase != Phase::Showing)
        co_return;
    forgetCode();
    setPhase(Phase::Joined);
    toast(norvi::tr(QStringLiteral("«%1» добавлено в ваш аккаунт"),
                    QStringLiteral("“%1” has joined your account"))
              .arg(name));
    Q_EMIT closeWanted();
}

void AddDeviceViewModel::newCode()
{
    runDetached(ignoringResult(issueAsync()), lcSecurity, "pairing code");
}

QCoro::Task<bool> AddDeviceViewModel::issueAsync()
{
    // One request at a time, and none while a code is showing or after a device has joined; a new
    // code can follow Expired, Refused or Failed.
    if (m_issuing || !shown() || m_phase == Phase::Showing || m_phase == Phase::Joined)
        co_return false;
    m_issuing = true;
    QPointer<AddDeviceViewModel> self(this);
    m_failureText.clear();
    setPhase(Phase::Preparing);
    const bool verified =
        co_await verifyUser(norvi::tr(QStringLiteral("Подтвердите, что это вы, чтобы добавить устройство"),
                                      QStringLiteral("Confirm it is you to add a device")));
    if (!self)
        co_return false;
    // Verification can take long, so the page may be gone by now; no code is requested then.
    if (!verified || !shown()) {
        m_issuing = false;
        m_failureText = norvi::tr(QStringLiteral("Код не показан: вы не подтвердили, что это вы."),
                                  QStringLiteral("No code is shown: you did not confirm it is you."));
        setPhase(Phase::Refused);
        co_return false;
    }
    std::optional<PairingCode> code;
    QString failure;
    try {
        code = co_await session()->api().issuePairingCode();
    } catch (...) {
        // Turned into text inside the handler, where the current exception is still available.
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return false;
    m_issuing = false;
    if (!shown())
        co_return false;
    if (!code) {
        m_failureText = failure;
        setPhase(Phase::Failed);
        co_return false;
    }
    m_code = std::move(code);
    // One ticker is created from the clock msLeft() reads and reused for later codes, so tick() is
    // connected once.
    if (!m_ticker) {
        m_ticker = clock().createTimer(this);
        connect(m_ticker, &ClockTimer::timeout, this, &AddDeviceViewModel::tick);
    }
    m_ticker->start(std::chrono::seconds(1));
    setPhase(Phase::Showing);
    co_return true;
}

} // namespace norvi

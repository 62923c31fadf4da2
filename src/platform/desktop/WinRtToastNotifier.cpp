/*
 * Shows notifications as toasts, with the tray's balloons as the fallback. initialize() tries to
 * open m_center; while that is null, or when a single toast fails, show() hands the notification
 * to m_balloons. Clicks from both routes leave through the same activated signal. Cancelling
 * addresses both routes, since no record is kept of which one showed an id. m_expiries holds the
 * running timers by notification id, and they withdraw toasts whose time is up.
 */
#include "WinRtToastNotifier.h"

#include "DesktopLog.h"
#include "ToastXml.h"
#include "Version.h"
#include "l10n/Tr.h"
#include "time/Clock.h"
#include "winrt/WinRtToasts.h"

#include <QCoreApplication>
#include <QPointer>

namespace norvi {

namespace {

// A payload is ours and short; whatever else comes back as launch arguments is not passed on.
constexpr qsizetype maxPayload = 256;

QString hex(long hr)
{
    // The cast keeps the 32 bits of a negative result, padded to eight digits: -2147467259 is
    // logged as 0x80004005.
    return QStringLiteral("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
}

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

} // namespace

WinRtToastNotifier::WinRtToastNotifier(QtTrayIcon &tray, Clock &clock, QObject *parent)
    : Notifier(parent)
    , m_balloons(tray)
    , m_clock(clock)
{
    connect(&m_balloons, &Notifier::activated, this, &Notifier::activated);
}

WinRtToastNotifier::~WinRtToastNotifier() = default;

QCoro::Task<bool> WinRtToastNotifier::initialize(NotifierRegistration registration)
{
    // The toasts go out under the id the Start menu's shortcut carries; the process has it too.
    Q_UNUSED(registration)
    const QPointer<WinRtToastNotifier> self(this);
    long why = 0;
    m_center = winrt::ToastCenter::open(
        QString::fromLatin1(kAppId).toStdWString(),
        // A click arrives on a thread of the system's: it is handed to this object's thread, and
        // dropped there if the notifier is gone by then.
        [self](const std::wstring &arguments) {
            const QString payload = QString::fromStdWString(arguments).left(maxPayload);
            // The application object is the context because it can be named without touching the
            // notifier from the system's thread; self is tested only once the queued call runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, payload] {
                    if (self)
                        Q_EMIT self->activated(payload, QString());
                },
                Qt::QueuedConnection);
        },
        &why);
    if (m_center)
        qCInfo(lcDesktop) << "notifications are shown as toasts";
    else
        qCInfo(lcDesktop) << "no toasts on this system, the tray's balloons stand in:" << hex(why);
    co_return co_await m_balloons.initialize(std::move(registration));
}

QCoro::Task<bool> WinRtToastNotifier::show(Notification notification)
{
    if (m_center) {
        const QString openLabel = norvi::tr(QStringLiteral("Открыть"), QStringLiteral("Open"));
        const long hr =
            m_center->show(wide(toast::toastXml(notification, openLabel)),
                           wide(toast::tagFor(notification.id)), wide(QString::fromLatin1(toast::group)));
        if (hr >= 0) {
            // Only a shown toast with a positive time-out gets a timer. A balloon gets its
            // time-out from the tray notifier instead.
            if (notification.timeout && notification.timeout->count() > 0)
                withdrawLater(notification.id, *notification.timeout);
            co_return true;
        }
        qCInfo(lcDesktop) << "a toast could not be shown, a balloon stands in:" << hex(hr);
    }
    co_return co_await m_balloons.show(std::move(notification));
}

QCoro::Task<bool> WinRtToastNotifier::cancel(int id)
{
    // The timer goes first, so that it cannot fire later and withdraw a newer toast shown under
    // the same id. For an id without a timer, take() gives null and the delete does nothing.
    delete m_expiries.take(id);
    co_await m_balloons.cancel(id);
    if (!m_center)
        co_return true;
    const long hr = m_center->remove(wide(toast::tagFor(id)), wide(QString::fromLatin1(toast::group)));
    // A toast the user already dismissed is no failure.
    if (hr < 0)
        qCInfo(lcDesktop) << "a toast could not be withdrawn:" << hex(hr);
    co_return true;
}

QCoro::Task<bool> WinRtToastNotifier::cancelAll()
{
    qDeleteAll(m_expiries);
    m_expiries.clear();
    co_await m_balloons.cancelAll();
    if (m_center) {
        const long hr = m_center->removeGroup(wide(QString::fromLatin1(toast::group)));
        if (hr < 0)
            qCInfo(lcDesktop) << "the toasts could not be withdrawn:" << hex(hr);
    }
    co_return true;
}

void WinRtToastNotifier::withdrawLater(int id, std::chrono::milliseconds after)
{
    // A toast shown again under the same id starts its time afresh; the earlier timer would
    // otherwise withdraw it too soon.
    delete m_expiries.take(id);
    ClockTimer *timer = m_clock.createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, id] {
        // The timer is still emitting its signal here, so it is taken out of the map now and
        // deleted only once control is back in the event loop.
        if (ClockTimer *done = m_expiries.take(id))
            done->deleteLater();
        if (m_center)
            m_center->remove(wide(toast::tagFor(id)), wide(QString::fromLatin1(toast::group)));
    });
    m_expiries.insert(id, timer);
    timer->start(after);
}

} // namespace norvi

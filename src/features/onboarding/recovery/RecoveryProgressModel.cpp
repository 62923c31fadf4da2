/*
 * Turns the state of a recovery flow into the texts and numbers a page binds to. Nothing is
 * cached: view() reads the flow's error, state and status on each call, and the texts branch on
 * its result or on needed(). setFlow() attaches a flow, and its changes pass through
 * onFlowChanged(), which runs or stops the one-second timer and then emits changed() and tick().
 * The countdown text listens to tick() alone, so the timer renews it without having the other
 * properties read again.
 */
#include "RecoveryProgressModel.h"

#include "api/ApiException.h"
#include "l10n/Plural.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "logic/LeftText.h"
#include "state/RecoveryFlow.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <algorithm>
#include <chrono>

namespace norvi {

namespace {
// The wording of the collecting and waiting texts speaks of two contacts; an account asking for
// another number gets the same sentences with its number.
constexpr int kUsualNeeded = 2;
} // namespace

RecoveryProgressModel::RecoveryProgressModel(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_ticker(clock.createTimer(this))
{
    connect(m_ticker, &ClockTimer::timeout, this, &RecoveryProgressModel::tick);
    // The texts are built when read, so a settings change only has to announce them. tick() is
    // needed too, because leftText does not listen to changed().
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        Q_EMIT changed();
        Q_EMIT tick();
    });
}

RecoveryProgressModel::~RecoveryProgressModel() = default;

void RecoveryProgressModel::setFlow(RecoveryFlow *flow)
{
    if (flow == m_flow)
        return;
    // The old flow is let go first, or its later changes would still drive this model. On the
    // first call the connection is empty and this does nothing.
    disconnect(m_connection);
    m_flow = flow;
    if (flow)
        m_connection = connect(flow, &RecoveryFlow::changed, this, &RecoveryProgressModel::onFlowChanged);
    // Run once by hand, also for a null flow: a new flow may already be waiting, and without a
    // flow the timer has to stop.
    onFlowChanged();
}

void RecoveryProgressModel::onFlowChanged()
{
    // The countdown ticks only while it is on screen.
    if (view() == View::Waiting) {
        if (!m_ticker->isActive())
            m_ticker->start(std::chrono::seconds(1));
    } else {
        m_ticker->stop();
    }
    Q_EMIT changed();
    Q_EMIT tick();
}

RecoveryProgressModel::View RecoveryProgressModel::view() const
{
    // Interrupted and Waiting are returned only past this check, so endText() and leftText() use
    // m_flow without testing it again.
    if (!m_flow)
        return View::Collecting;
    // An error wins over the status last read: a flow that is ready but has an error shows
    // Interrupted.
    if (m_flow->error())
        return View::Interrupted;
    if (!m_flow->hasState())
        return View::Collecting;
    switch (m_flow->status()) {
    case RecoveryStatus::cancelled:
        return View::Cancelled;
    case RecoveryStatus::expired:
        return View::Expired;
    case RecoveryStatus::ready:
    case RecoveryStatus::completed:
        return View::Approved;
    case RecoveryStatus::waiting:
        // Without the moment the wait ends there is nothing to count down.
        return m_flow->readyAt().isValid() ? View::Waiting : View::Collecting;
    case RecoveryStatus::collecting:
        break;
    }
    return View::Collecting;
}

QString RecoveryProgressModel::spaced(const QString &code)
{
    return code.size() == 6 ? code.left(3) + QLatin1Char(' ') + code.right(3) : code;
}

QString RecoveryProgressModel::spoken(const QString &code)
{
    QStringList characters;
    for (const QChar c : code) {
        // Spaces in the code are skipped, so "123 456" and "123456" both come out as "1 2 3 4 5
        // 6".
        if (!c.isSpace())
            characters << QString(c);
    }
    return characters.join(QLatin1Char(' '));
}

QString RecoveryProgressModel::code() const
{
    return m_flow ? spaced(m_flow->verifyCode()) : QString();
}

QString RecoveryProgressModel::spokenCode() const
{
    return m_flow ? spoken(m_flow->verifyCode()) : QString();
}

int RecoveryProgressModel::approvals() const
{
    return m_flow ? m_flow->approvals() : 0;
}

int RecoveryProgressModel::needed() const
{
    if (!m_flow)
        return 0;
    // Once the flow has a state, the number in it takes over from the one the flow itself gives.
    return m_flow->state() ? m_flow->state()->needed : m_flow->needed();
}

double RecoveryProgressModel::fraction() const
{
    const int of = needed();
    // The cast keeps 1 of 2 at 0.5, where integer division would give 0. Approvals beyond the need
    // stop at full: 3 of 2 is 1.5, clamped to 1.
    return of > 0 ? std::clamp(double(approvals()) / of, 0.0, 1.0) : 0.0;
}

QString RecoveryProgressModel::confirmedText() const
{
    // tr is qualified because plain tr inside a QObject class finds QObject::tr. Each arg() fills
    // the lowest marker left, so approvals must come before needed: 1 and 2 give "Confirmed: 1 of
    // 2".
    return norvi::tr(QStringLiteral("Подтвердили: %1 из %2"), QStringLiteral("Confirmed: %1 of %2"))
        .arg(approvals())
        .arg(needed());
}

QString RecoveryProgressModel::title() const
{
    if (view() == View::Waiting)
        return norvi::tr(QStringLiteral("Ждём 24 часа"), QStringLiteral("Waiting 24 hours"));
    return norvi::tr(QStringLiteral("Продиктуйте код контактам"),
                     QStringLiteral("Read the code to your contacts"));
}

QString RecoveryProgressModel::subtitle() const
{
    if (view() != View::Waiting) {
        return norvi::tr(QStringLiteral("Позвоните доверенным контактам и продиктуйте им этот код сверки. "
                                        "Не отправляйте его сообщением."),
                         QStringLiteral("Call your trusted contacts and read this check code out to them. "
                                        "Do not send it in a message."));
    }
    if (needed() == kUsualNeeded) {
        return norvi::tr(
            QStringLiteral("Двое контактов подтвердили. Осталось дождаться конца защитного ожидания."),
            QStringLiteral("Two contacts have confirmed. Only the protective wait is left."));
    }
    // "1 контакт подтвердил", "3 контакта подтвердили"; "1 contact has", "3 contacts have".
    const int n = approvals();
    const QString who = counted(n, CountedWord{QStringLiteral("контакт"), QStringLiteral("контакта"),
                                               QStringLiteral("контактов"), QStringLiteral("contact"),
                                               QStringLiteral("contacts")});
    // The Russian verb follows the plural form and the English one n == 1, because the languages
    // differ at numbers such as 21, singular in Russian and plural in English.
    return who +
           norvi::tr(russianPluralForm(n) == 0 ? QStringLiteral(" подтвердил. ")
                                               : QStringLiteral(" подтвердили. "),
                     n == 1 ? QStringLiteral(" has confirmed. ") : QStringLiteral(" have confirmed. ")) +
           norvi::tr(QStringLiteral("Осталось дождаться конца защитного ожидания."),
                     QStringLiteral("Only the protective wait is left."));
}

QString RecoveryProgressModel::howText() const
{
    if (needed() == kUsualNeeded) {
        return norvi::tr(QStringLiteral("Контакты вводят код в своём приложении Norvi ID. Для восстановления "
                                        "нужно подтверждение двух из них."),
                         QStringLiteral("Contacts enter the code in their own Norvi ID app. Two of them must "
                                        "confirm."));
    }
    if (needed() == 1) {
        return norvi::tr(QStringLiteral("Контакты вводят код в своём приложении Norvi ID. Для восстановления "
                                        "нужно подтверждение одного из них."),
                         QStringLiteral("Contacts enter the code in their own Norvi ID app. One of them must "
                                        "confirm."));
    }
    // Reached by the remaining numbers, including 0 while there is no flow. The Russian sentence
    // puts the number after a colon, so no noun has to agree with it.
    return norvi::tr(QStringLiteral("Контакты вводят код в своём приложении Norvi ID. Для восстановления "
                                    "нужно подтверждение контактов: %1."),
                     QStringLiteral("Contacts enter the code in their own Norvi ID app. %1 of them must "
                                    "confirm."))
        .arg(needed());
}

QString RecoveryProgressModel::endTitle() const
{
    switch (view()) {
    case View::Interrupted:
        return norvi::tr(QStringLiteral("Восстановление прервано"), QStringLiteral("Recovery interrupted"));
    case View::Cancelled:
        return norvi::tr(QStringLiteral("Восстановление отменено"), QStringLiteral("Recovery cancelled"));
    case View::Expired:
        return norvi::tr(QStringLiteral("Время запроса истекло"), QStringLiteral("The request has expired"));
    case View::Approved:
        return norvi::tr(QStringLiteral("Восстановление разрешено"), QStringLiteral("Recovery approved"));
    // The progress views are listed instead of left to a default, so a compiler that checks enum
    // switches can point here when a View is added.
    case View::Collecting:
    case View::Waiting:
        break;
    }
    return QString();
}

QString RecoveryProgressModel::endText() const
{
    switch (view()) {
    case View::Interrupted:
        return apiErrorTextForCode(m_flow->errorCode());
    case View::Cancelled:
        return norvi::tr(QStringLiteral("Владелец аккаунта отменил восстановление на своём устройстве."),
                         QStringLiteral("The account owner cancelled the recovery on their device."));
    case View::Expired:
        return norvi::tr(QStringLiteral("Контакты не успели подтвердить. Начните восстановление заново."),
                         QStringLiteral("The contacts did not confirm in time. Start the recovery again."));
    case View::Approved:
        return norvi::tr(QStringLiteral("Добавляем это устройство в аккаунт…"),
                         QStringLiteral("Adding this device to your account…"));
    case View::Collecting:
    case View::Waiting:
        break;
    }
    return QString();
}

QString RecoveryProgressModel::leftText() const
{
    if (view() != View::Waiting)
        return QString();
    // Measured afresh on each read, so late ticks cannot add up to drift: from 12:00:00 to a
    // readyAt of 12:00:05 is 5000 ms. It turns negative if readyAt passes while the flow still
    // says waiting.
    const qint64 ms = m_clock.now().msecsTo(m_flow->readyAt());
    // The free function needs its namespace here: the bare name would find this method, which
    // takes no argument.
    return norvi::tr(QStringLiteral("Вход откроется через "), QStringLiteral("Sign-in opens in ")) +
           norvi::leftText(std::chrono::milliseconds(ms));
}

} // namespace norvi

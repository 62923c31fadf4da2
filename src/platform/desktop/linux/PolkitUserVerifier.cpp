/*
 * Asks polkit over D-Bus whether this process may perform m_actionId, letting it prompt the user,
 * and maps the reply to a UserVerifier result. verify() builds the subject, sends one
 * CheckAuthorization call and reads the structure that comes back. For an error it cannot classify
 * it falls back on isActionRegistered(), the query that availability() and isSupported() also rest
 * on. The object may be destroyed during a wait, so coroutines that use members afterwards check a
 * QPointer first.
 */
#include "PolkitUserVerifier.h"

#include "DesktopLog.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QFile>
#include <QPointer>

#include <unistd.h>

namespace norvi {

namespace {

using StringMap = QMap<QString, QString>;

const QString service = QStringLiteral("org.freedesktop.PolicyKit1");
const QString path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString interface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr quint32 allowUserInteraction = 1;

QDBusMessage authorityCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// Errors that mean there is no polkit authority to ask on this bus. A bus that is gone or cannot
// be reached is not among them: that says nothing about whether polkit is installed.
bool meansNoAuthority(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        // QDBusError has no type of its own for this error, so it is matched by name.
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

struct AuthorizationResult
{
    bool authorized = false;
    bool challenge = false;
    StringMap details;
};

std::optional<AuthorizationResult> readResult(const QDBusMessage &reply)
{
    // The signature stands for one structure of two booleans and a string map. It is checked first
    // because the extraction below reports no mismatch. Any other shape gives nullopt, which
    // verify() turns into Failed.
    if (reply.arguments().size() != 1 || reply.signature() != QLatin1String("(bba{ss})"))
        return std::nullopt;
    AuthorizationResult result;
    const auto arg = reply.arguments().constFirst().value<QDBusArgument>();
    arg.beginStructure();
    arg >> result.authorized >> result.challenge >> result.details;
    arg.endStructure();
    return result;
}

} // namespace

PolkitUserVerifier::PolkitUserVerifier(QDBusConnection systemBus, QObject *parent, QString actionId)
    : UserVerifier(parent)
    , m_bus(std::move(systemBus))
    , m_actionId(std::move(actionId))
{
    // QtDBus can marshal only registered types, and verify() sends a StringMap as a call argument.
    qDBusRegisterMetaType<StringMap>();
}

std::optional<quint64> PolkitUserVerifier::startTimeFromStat(const QByteArray &stat)
{
    // The command name in field 2 may itself hold spaces and parentheses: count from the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // simplified() removes the space after the parenthesis, which would otherwise become an empty
    // first element and shift every index by one. For "7 (a) b) S 1 ..." the list begins with "S"
    // at index 0, so field 22 is at index 19.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr qsizetype startTimeIndex = 22 - 3; // the fields after ')' begin with field 3
    // Index 19 needs at least 20 fields; a shorter line counts as unreadable.
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    // The flag tells a real 0 from text that is not a number.
    bool ok = false;
    const quint64 value = fields.at(startTimeIndex).toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

QVariant PolkitUserVerifier::subject() const
{
    const quint32 pid = quint32(QCoreApplication::applicationPid());
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    std::optional<quint64> startTime;
    if (stat.open(QIODevice::ReadOnly))
        startTime = startTimeFromStat(stat.readAll());

    // A subject is a kind followed by a map of details. The integer types are part of what polkit
    // expects: pid is sent as 32 bits unsigned, start-time as 64 bits unsigned and uid as 32 bits
    // signed, so each variant names its type.
    QDBusArgument arg;
    arg.beginStructure();
    if (startTime) {
        // pid and start time together name this process even if the pid is reused later.
        arg << QStringLiteral("unix-process")
            << QVariantMap{{QStringLiteral("pid"), QVariant::fromValue<quint32>(pid)},
                           {QStringLiteral("start-time"), QVariant::fromValue<quint64>(*startTime)},
                           {QStringLiteral("uid"), QVariant::fromValue<qint32>(qint32(::getuid()))}};
    } else {
        // Without /proc the bus tells polkit who we are.
        arg << QStringLiteral("system-bus-name")
            << QVariantMap{{QStringLiteral("name"), m_bus.baseService()}};
    }
    arg.endStructure();
    return QVariant::fromValue(arg);
}

// False is a definite answer: either the bus has no polkit authority or its list lacks m_actionId.
// An empty optional leaves the question open, as after a lost connection, a timeout or a reply of
// unexpected shape.
QCoro::Task<std::optional<bool>> PolkitUserVerifier::isActionRegistered()
{
    if (!m_bus.isConnected())
        co_return std::nullopt;
    QPointer<PolkitUserVerifier> self(this);
    const QDBusPendingCall pending = m_bus.asyncCall(
        authorityCall(QStringLiteral("EnumerateActions"), {QString()}), int(m_queryTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return std::nullopt;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        if (meansNoAuthority(error))
            co_return false;
        qCWarning(lcDesktop) << "polkit actions not listed:" << error.name();
        co_return std::nullopt;
    }
    // This check also guarantees that constFirst() has an argument to return and that the loop
    // below extracts the fields in their real order.
    if (reply.signature() != QLatin1String("a(ssssssuuua{ss})"))
        co_return std::nullopt;
    const auto arg = reply.arguments().constFirst().value<QDBusArgument>();
    bool found = false;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString id, description, message, vendor, vendorUrl, icon;
        quint32 anyAuth = 0, inactiveAuth = 0, activeAuth = 0;
        StringMap annotations;
        arg.beginStructure();
        // The stream is read strictly in order, six strings, three integers and the annotations,
        // although only the id is compared.
        arg >> id >> description >> message >> vendor >> vendorUrl >> icon >> anyAuth >> inactiveAuth >>
            activeAuth >> annotations;
        arg.endStructure();
        found = found || id == m_actionId;
    }
    arg.endArray();
    co_return found;
}

QCoro::Task<bool> PolkitUserVerifier::isSupported()
{
    co_return co_await availability() == Availability::Available;
}

QCoro::Task<UserVerifier::Availability> PolkitUserVerifier::availability()
{
    // An open question becomes Unavailable, so a timeout is not mistaken for a missing action,
    // which is NotSupported.
    const std::optional<bool> registered = co_await isActionRegistered();
    if (!registered)
        co_return Availability::Unavailable;
    co_return *registered ? Availability::Available : Availability::NotSupported;
}

QCoro::Task<UserVerifier::Result> PolkitUserVerifier::verify(QString reason)
{
    Q_UNUSED(reason)
    if (!m_bus.isConnected())
        co_return Result::NotSupported;
    QPointer<PolkitUserVerifier> self(this);
    // CancelCheckAuthorization finds the check by this id, so it must differ between checks. With
    // pid 500 and the counter raised to 3 it is "norvi-500-3", and the next check gets
    // "norvi-500-4".
    const QString cancellationId =
        QStringLiteral("norvi-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_checks);
    const QDBusMessage check = authorityCall(QStringLiteral("CheckAuthorization"),
                                             {subject(), m_actionId, QVariant::fromValue(StringMap()),
                                              QVariant::fromValue(allowUserInteraction), cancellationId});
    // This wait includes the time the user takes to answer the prompt, so it has its own limit
    // apart from m_queryTimeout.
    const QDBusPendingCall pending = m_bus.asyncCall(check, int(m_promptTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return Result::Failed;

    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        // QtDBus reports an elapsed m_promptTimeout as one of these errors. The cancel call is
        // sent without awaiting its reply, since the result is Cancelled either way.
        if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout) {
            // Take the prompt off the screen; nobody waits for its answer any more.
            m_bus.asyncCall(authorityCall(QStringLiteral("CancelCheckAuthorization"), {cancellationId}),
                            int(m_queryTimeout.count()));
            co_return Result::Cancelled;
        }
        if (error.name() == QLatin1String("org.freedesktop.PolicyKit1.Error.Cancelled"))
            co_return Result::Cancelled;
        if (meansNoAuthority(error))
            co_return Result::NotSupported;
        // polkit fails the same way for an action that is not installed and for other faults.
        const std::optional<bool> registered = co_await isActionRegistered();
        if (!self)
            co_return Result::Failed;
        // Only a definite no matches here; an empty optional compares unequal to false and goes on
        // to Failed.
        if (registered == false)
            co_return Result::NotSupported;
        qCWarning(lcDesktop) << "polkit check failed:" << error.name();
        co_return Result::Failed;
    }

    const std::optional<AuthorizationResult> result = readResult(reply);
    if (!result)
        co_return Result::Failed;
    // The order of these tests matters: authorization decides first, and the challenge flag and
    // the details only explain a refusal.
    if (result->authorized)
        co_return Result::Verified;
    // Still a challenge although interaction was allowed: no agent could ask the user.
    if (result->challenge)
        co_return Result::NotSupported;
    // polkit sets this detail when the user dismissed the prompt. A refusal without it, such as
    // failed authentication, ends as Failed.
    if (!result->details.value(QStringLiteral("polkit.dismissed")).isEmpty())
        co_return Result::Cancelled;
    co_return Result::Failed;
}

} // namespace norvi

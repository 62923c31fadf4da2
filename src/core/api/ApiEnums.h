#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>

#include <optional>

namespace norvi {

// The enumerations of the service. Values travel on the wire in snake case (two_devices); the
// declared order matters, since text is matched against the values in that order.
namespace ApiEnums {
Q_NAMESPACE

// On the wire: "android", "windows", "linux" (the last has another name here: the tools that
// read this header predefine the word as a macro).
enum class DevicePlatform
{
    android,
    windows,
    linuxPc
};
Q_ENUM_NS(DevicePlatform)

enum class SigninStatus
{
    pending,
    approved,
    denied,
    blocked,
    expired,
    completed
};
Q_ENUM_NS(SigninStatus)

enum class SigninTarget
{
    web,
    device
};
Q_ENUM_NS(SigninTarget)

// Sent only, under the declared names.
enum class ApprovalDecision
{
    approve,
    report
};
Q_ENUM_NS(ApprovalDecision)

enum class AuthMethod
{
    passkey,
    approval,
    deviceKey,
    recoveryKey,
    recoveryContacts,
    pairing,
    signup
};
Q_ENUM_NS(AuthMethod)

enum class RecoverySaveMethod
{
    printed,
    written,
    copied,
    file
};
Q_ENUM_NS(RecoverySaveMethod)

enum class ContactStatus
{
    invited,
    active
};
Q_ENUM_NS(ContactStatus)

enum class RecoveryStatus
{
    collecting,
    waiting,
    ready,
    completed,
    cancelled,
    expired
};
Q_ENUM_NS(RecoveryStatus)

enum class ProductId
{
    mail,
    vpn,
    notes,
    tweak
};
Q_ENUM_NS(ProductId)

enum class ProtectionCheck
{
    passkey,
    twoDevices,
    recoveryKey,
    trustedContacts,
    noAlerts
};
Q_ENUM_NS(ProtectionCheck)

// The state of the session, never sent or read on the wire.
enum class SessionStatus
{
    loading,
    signedIn,
    signedOut,
    // An identity is stored, but the key that opens it is not available this run (a keyring
    // that is locked or not answering); the session tries again and must not be enrolled anew.
    keyUnavailable,
    // An identity is stored, enrolled with another service than the configured one: nothing is
    // signed until the user goes back to that service or signs out.
    otherService
};
Q_ENUM_NS(SessionStatus)

} // namespace ApiEnums

using ApiEnums::ApprovalDecision;
using ApiEnums::AuthMethod;
using ApiEnums::ContactStatus;
using ApiEnums::DevicePlatform;
using ApiEnums::ProductId;
using ApiEnums::ProtectionCheck;
using ApiEnums::RecoverySaveMethod;
using ApiEnums::RecoveryStatus;
using ApiEnums::SessionStatus;
using ApiEnums::SigninStatus;
using ApiEnums::SigninTarget;

// Every capital letter becomes "_" and its lower-case letter: recoveryKey gives recovery_key.
QString snakeCase(QStringView name);

// The value's name as declared, e.g. twoDevices.
template <typename E> QString declaredName(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// The value's name in snake case, as sent to the service, e.g. two_devices.
template <typename E> QString enumName(E value)
{
    return snakeCase(declaredName(value));
}

// For logs: ProtectionCheck.twoDevices.
template <typename E> QString enumText(E value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QString::fromLatin1(meta.name()) + QLatin1Char('.') + declaredName(value);
}

// The first value, in declared order, whose snake-case or declared name equals text.
template <typename E> std::optional<E> enumFromNames(QStringView text)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        const QString name = QString::fromLatin1(meta.key(i));
        if (text == snakeCase(name) || text == name)
            return static_cast<E>(meta.value(i));
    }
    return std::nullopt;
}

template <typename E> std::optional<E> enumFromText(QStringView text)
{
    return enumFromNames<E>(text);
}

template <> inline std::optional<DevicePlatform> enumFromText<DevicePlatform>(QStringView text)
{
    if (text == QLatin1String("android"))
        return DevicePlatform::android;
    if (text == QLatin1String("windows"))
        return DevicePlatform::windows;
    if (text == QLatin1String("linux"))
        return DevicePlatform::linuxPc;
    // The names of this program's own texts (logs, stored records) are read back too.
    return enumFromNames<DevicePlatform>(text);
}

// The names under which values are sent back to the service.
inline QString wireName(RecoverySaveMethod value)
{
    return enumName(value);
}
inline QString wireName(ApprovalDecision value)
{
    return declaredName(value);
}
inline QString wireName(DevicePlatform value)
{
    return value == DevicePlatform::linuxPc ? QStringLiteral("linux") : enumName(value);
}

// The platform this program runs on, as the service records it for this computer.
constexpr DevicePlatform thisPlatform()
{
#ifdef Q_OS_WIN
    return DevicePlatform::windows;
#else
    return DevicePlatform::linuxPc;
#endif
}

} // namespace norvi

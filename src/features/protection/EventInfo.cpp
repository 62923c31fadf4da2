/*
 * Turns an activity event into the icon name and title that a list can show. The event's type is
 * looked up in a fixed table, and the title is chosen by language on each call, so nothing
 * translated is kept. Two kinds of event are then refined from their metadata: app events gain the
 * app's name, and an added computer gets a desktop icon.
 */
#include "EventInfo.h"

#include "l10n/Tr.h"

#include <QHash>

namespace norvi {

namespace {

// Holds plain pointers to string literals, which live as long as the program, so nothing is owned
// or freed. The Russian text is UTF-8 and has to be read with fromUtf8().
struct Entry
{
    const char *icon;
    const char *ru;
    const char *en;
};

// Built on the first call and never changed afterwards, so an iterator into it stays valid. A new
// event type needs an entry with both languages here.
const QHash<QString, Entry> &entries()
{
    static const QHash<QString, Entry> table = {
        {QStringLiteral("account.created"), {"person_add_alt_outlined", "Аккаунт создан", "Account created"}},
        {QStringLiteral("signin.passkey"),
         {"key_outlined", "Вход с ключом доступа", "Signed in with a passkey"}},
        {QStringLiteral("signin.approved"), {"login_rounded", "Вход подтверждён", "Sign-in approved"}},
        {QStringLiteral("signin.denied"), {"block_rounded", "Вход отклонён", "Sign-in denied"}},
        {QStringLiteral("signin.reported"),
         {"report_gmailerrorred_rounded", "Вход отмечен как «Это не я»", "Sign-in reported as not you"}},
        {QStringLiteral("signin.wrong_number"),
         {"dialpad_rounded", "Неверное число при подтверждении входа",
          "Wrong number when approving a sign-in"}},
        {QStringLiteral("device.added"), {"smartphone_outlined", "Устройство добавлено", "Device added"}},
        {QStringLiteral("device.removed"),
         {"phonelink_erase_rounded", "Устройство удалено", "Device removed"}},
        {QStringLiteral("device.renamed"), {"edit_outlined", "Устройство переименовано", "Device renamed"}},
        {QStringLiteral("passkey.added"), {"key_outlined", "Ключ доступа добавлен", "Passkey added"}},
        {QStringLiteral("passkey.removed"), {"key_off_outlined", "Ключ доступа удалён", "Passkey removed"}},
        {QStringLiteral("sessions.revoked_others"),
         {"logout_rounded", "Выход на всех других устройствах", "Signed out on all other devices"}},
        {QStringLiteral("recovery.key_rotated"),
         {"vpn_key_outlined", "Выпущен новый ключ восстановления", "New recovery key issued"}},
        {QStringLiteral("recovery.key_used"),
         {"vpn_key_outlined", "Вход по ключу восстановления", "Signed in with the recovery key"}},
        {QStringLiteral("recovery.key_failed"),
         {"vpn_key_off_outlined", "Неудачная попытка ввести ключ восстановления",
          "Failed attempt to enter the recovery key"}},
        {QStringLiteral("recovery.started"),
         {"history_rounded", "Начато восстановление доступа", "Access recovery started"}},
        {QStringLiteral("recovery.cancelled"),
         {"cancel_outlined", "Восстановление доступа отменено", "Access recovery cancelled"}},
        {QStringLiteral("recovery.completed"),
         {"check_circle_outline_rounded", "Доступ восстановлен", "Access recovered"}},
        {QStringLiteral("contact.added"),
         {"group_add_outlined", "Доверенный контакт добавлен", "Trusted contact added"}},
        {QStringLiteral("contact.removed"),
         {"person_remove_outlined", "Доверенный контакт удалён", "Trusted contact removed"}},
        {QStringLiteral("app.connected"), {"apps_rounded", "Приложение подключено", "App connected"}},
        {QStringLiteral("app.disconnected"),
         {"apps_outage_rounded", "Приложение отключено", "App disconnected"}},
        {QStringLiteral("profile.updated"), {"edit_outlined", "Профиль обновлён", "Profile updated"}},
    };
    return table;
}

} // namespace

EventInfo EventInfo::of(const ActivityEvent &event)
{
    const auto it = entries().constFind(event.type);
    // A type the table lacks still gets a row: its raw type becomes the title. This return must
    // come before the iterator is dereferenced below.
    if (it == entries().constEnd()) {
        return {QStringLiteral("circle_outlined"), event.type};
    }
    QString title = norvi::tr(QString::fromUtf8(it->ru), QString::fromUtf8(it->en));
    // The prefix covers app.connected and app.disconnected alike. With the name Notes, the first
    // reads "App connected: Notes" in English; with neither name nor client the title stays bare.
    if (event.type.startsWith(QLatin1String("app."))) {
        // The app's own name, else its client id.
        QString subject = event.metaValue(QStringLiteral("name")).value_or(QString());
        // The test is for a missing name, not an empty one: a name that is present but empty
        // leaves the title without a subject.
        if (!event.metaValue(QStringLiteral("name"))) {
            subject = event.metaValue(QStringLiteral("client")).value_or(QString());
        }
        if (!subject.isEmpty()) {
            title += QStringLiteral(": ") + subject;
        }
    }
    QString icon = QString::fromLatin1(it->icon);
    // A computer joins with its system named; a phone or a record from before that, without.
    const std::optional<QString> platform = event.metaValue(QStringLiteral("platform"));
    // The match is exact and case-sensitive. A device.added event with "linux" gets the desktop
    // icon, while other values keep the table's smartphone; the title is the same for both.
    if (event.type == QLatin1String("device.added") && platform &&
        (*platform == QLatin1String("windows") || *platform == QLatin1String("linux"))) {
        icon = QStringLiteral("desktop_windows_outlined");
    }
    return {icon, title};
}

} // namespace norvi

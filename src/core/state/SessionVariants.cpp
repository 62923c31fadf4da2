/*
 * Flattens session records into string-keyed maps, with one overload for each record type. An
 * optional member that is absent still gets its key, with an invalid QVariant as the value, so the
 * set of keys does not depend on the data.
 */
#include "SessionVariants.h"

#include <QVariantList>

namespace norvi {

namespace {

QVariant optionalText(const std::optional<QString> &text)
{
    // Empty text stays a valid QVariant holding an empty string, which keeps it apart from absent
    // text.
    return text ? QVariant(*text) : QVariant();
}

} // namespace

QVariantMap toVariant(const Me &me)
{
    return {
        {QStringLiteral("handle"), me.handle},
        {QStringLiteral("displayName"), me.displayName},
        {QStringLiteral("locale"), me.locale},
        {QStringLiteral("email"), optionalText(me.email)},
    };
}

QVariantMap toVariant(const Approval &approval)
{
    // A QVariantList holds QVariants, so the numbers are wrapped one by one, in their given order.
    QVariantList numbers;
    for (int number : approval.numbers)
        numbers.append(number);
    // Of the product only the name is passed on; the approval stored whole is read back with
    // value<Approval>().
    return {
        {QStringLiteral("id"), approval.id},
        {QStringLiteral("clientName"), approval.clientName},
        {QStringLiteral("numbers"), numbers},
        {QStringLiteral("target"), enumName(approval.target)},
        {QStringLiteral("product"), approval.product ? QVariant(approval.product->name) : QVariant()},
        {QStringLiteral("ip"), optionalText(approval.ip)},
        {QStringLiteral("location"), optionalText(approval.location)},
        {QStringLiteral("createdAt"), approval.createdAt},
        {QStringLiteral("expiresAt"), approval.expiresAt},
        // The whole record for the approval screen, which signs its decision over it.
        {QStringLiteral("record"), QVariant::fromValue(approval)},
    };
}

QVariantMap toVariant(const AssistRequest &request)
{
    return {
        {QStringLiteral("id"), request.id},
        {QStringLiteral("handle"), request.handle},
        {QStringLiteral("displayName"), request.displayName},
        {QStringLiteral("approvals"), request.approvals},
        {QStringLiteral("needed"), request.needed},
        {QStringLiteral("answered"), request.answered},
    };
}

} // namespace norvi

/*
 * Registers the HTTP handlers under /control/v1 that steer a running service: its clock, the
 * faults it plays, its request counters and its websocket clients. A handler reads its body
 * through BodyReader, calls check() before it changes state, acts on the service, the fault
 * injector or the frontend, and answers with the resulting state or a count. The handlers keep
 * references to those objects, so the objects must live as long as the router can call a handler.
 */
#include "ApiError.h"
#include "BodyReader.h"
#include "FaultInjector.h"
#include "HttpFrontend.h"
#include "IdentityService.h"
#include "Router.h"
#include "Routes.h"
#include <QWebSocket>

namespace norvi::server {

namespace {
const QString Base = QStringLiteral("/control/v1");

// The rest must bring its own leading slash: path("/clock") gives "/control/v1/clock".
QString path(const char *rest)
{
    return Base + QLatin1String(rest);
}

// The offset is cut to whole seconds by integer division, so 1500 ms would be reported as 1.
Json nowJson(IdentityService &s)
{
    return Json{{"now", toStd(isoTime(s.clock().nowMs()))}, {"offsetSeconds", s.clock().offsetMs() / 1000}};
}

void addClockAndFaultRoutes(Router &router, IdentityService &s, FaultInjector &faults, HttpFrontend &frontend)
{
    router.add(QStringLiteral("GET"), path("/clock"),
               [&s](ApiRequest &) { return ApiResponse::json(nowJson(s)); });

    router.add(QStringLiteral("POST"), path("/clock/advance"), [&s](ApiRequest &request) {
        BodyReader reader(request.body);
        // The lower bound of 0 means this route cannot turn the clock back. The upper bound is
        // 315,360,000 seconds, which becomes 315,360,000,000 ms below and so needs 64 bits.
        const qint64 seconds = reader.integer("seconds", 0, qint64(10) * 365 * 86400);
        reader.check();
        s.advanceClock(seconds * 1000);
        return ApiResponse::json(nowJson(s));
    });

    router.add(QStringLiteral("GET"), path("/faults"),
               [&faults](ApiRequest &) { return ApiResponse::json(faults.describe()); });

    // One body can set up several faults at once, and they share the same count and path prefix.
    // The count is bounded to 1,000,000, so the casts to int below lose nothing.
    router.add(QStringLiteral("POST"), path("/faults"), [&faults](ApiRequest &request) {
        BodyReader reader(request.body);
        const QString pathPrefix = reader.optionalText("path", 200).value_or(QString());
        const qint64 count = reader.optionalInteger("count", -1, 1000000).value_or(1);
        const auto delayMs = reader.optionalInteger("delayMs", 0, 600000);
        const auto status = reader.optionalInteger("status", 100, 599);
        const auto code = reader.optionalText("code", 64);
        const auto message = reader.optionalText("message", 200);
        const bool stall = reader.optionalBool("stall").value_or(false);
        const bool stallBody = reader.optionalBool("stallBody").value_or(false);
        // Presence is tested for delayMs, status and code, so a delayMs of 0 counts as naming a
        // fault, while "stall": false does not. A message alone is not enough either, as it only
        // accompanies a forced error.
        if (!delayMs && !status && !code && !stall && !stallBody)
            reader.fail("body", "name a fault: delayMs, status/code, stall or stallBody");
        reader.check();
        if (stall)
            faults.addStall(int(count), pathPrefix);
        if (stallBody)
            faults.addBodyStall(int(count), pathPrefix);
        // Either half is enough: {"status": 503} forces 503 with code INTERNAL, and a body with
        // just a code forces it with status 500.
        if (status || code) {
            FaultInjector::Forced forced;
            forced.status = int(status.value_or(500));
            forced.code = code.value_or(QStringLiteral("INTERNAL"));
            forced.message = message.value_or(QString());
            forced.pathPrefix = pathPrefix;
            forced.remaining = int(count);
            faults.addForced(forced);
        }
        if (delayMs) {
            // A delay lasts until cleared unless a count was given.
            const int delayCount = request.body.contains("count") ? int(count) : -1;
            // The body itself is asked for "count" above because the parsed value has already
            // defaulted to 1: {"delayMs": 200} passes -1 here, while {"delayMs": 200, "count": 1}
            // passes 1.
            faults.setDelay(*delayMs, delayCount, pathPrefix);
        }
        return ApiResponse::json(faults.describe());
    });

    router.add(QStringLiteral("DELETE"), path("/faults"), [&faults, &frontend](ApiRequest &) {
        faults.clear();
        // The rules sit in the injector and the stalled requests with the frontend, so both have
        // to be told. The rules go first, so none is left when the stalled requests are let go.
        frontend.releaseStalled();
        return ApiResponse::json(faults.describe());
    });

    // How often each API operation was asked for since the start or the last DELETE.
    router.add(QStringLiteral("GET"), path("/requests"), [&frontend](ApiRequest &) {
        Json counts = Json::object();
        const QMap<QString, int> &seen = frontend.requestCounts();
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            counts[toStd(it.key())] = it.value();
        return ApiResponse::json(Json{{"counts", counts}});
    });

    router.add(QStringLiteral("DELETE"), path("/requests"), [&frontend](ApiRequest &) {
        frontend.clearRequestCounts();
        return ApiResponse::json(Json{{"counts", Json::object()}});
    });

    router.add(QStringLiteral("POST"), path("/websockets/drop"), [&s](ApiRequest &) {
        return ApiResponse::json(Json{{"dropped", s.events().dropAll()}});
    });

    router.add(QStringLiteral("POST"), path("/websockets/silence"), [&s, &frontend](ApiRequest &) {
        const int silenced = s.events().silenceAll(
            [&frontend](const QWebSocket &socket) { return frontend.connectionOf(socket); });
        return ApiResponse::json(Json{{"silenced", silenced}});
    });

    router.add(QStringLiteral("POST"), path("/events"), [&s](ApiRequest &request) {
        BodyReader reader(request.body);
        const QString event = reader.text("event", 64);
        const auto handle = reader.optionalText("handle", 64);
        const auto deviceId = reader.optionalText("deviceId", 64);
        reader.check();
        int delivered = 0;
        // The narrowest target wins: with both deviceId and handle in the body, the handle is not
        // even looked up. With neither, the event goes to everyone.
        if (deviceId)
            delivered = s.events().sendToDevice(*deviceId, event);
        else if (handle)
            delivered = s.events().sendToAccount(s.accounts().requireByHandle(*handle).id, event);
        else
            delivered = s.events().sendToAll(event);
        return ApiResponse::json(Json{{"delivered", delivered}});
    });
}

} // namespace

void addControlRoutes(Router &router, IdentityService &s, FaultInjector &faults, HttpFrontend &frontend)
{
    addClockAndFaultRoutes(router, s, faults, frontend);
    addControlPeopleRoutes(router, s);
}

} // namespace norvi::server

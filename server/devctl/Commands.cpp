/*
 * Holds the table of devctl commands, where an entry turns command-line options into one control
 * API request and the JSON answer into text. A caller finds an entry with findCommand(), runs its
 * call function to get a ControlCall, which is built but not sent here, and passes the service's
 * answer to its print function. The call functions do not check the entry's required list: an
 * option that was not given reads as an empty string, so the list has to be enforced before they
 * run. The table is built once and then shared read-only.
 */
#include "Commands.h"

#include <QUrl>

namespace norvi::devctl {

namespace {

// Text for one JSON value of any kind. Strings are taken without their JSON quotes, null becomes a
// dash so that an absent date or name still fills its place in a line, and the rest is shown as
// JSON: 42 gives "42", true gives "true".
QString str(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("-");
    return QString::fromStdString(value.dump());
}

// Encodes a value for use as a single path segment. A slash or question mark typed by the user
// would otherwise change which endpoint is called: "a/b" becomes "a%2Fb". The encoded form is pure
// ASCII, so reading it as Latin-1 loses nothing.
QString segment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Path below the account named by --handle: the handle "anna" with the rest "/devices" gives
// "/accounts/anna/devices". Only the handle is encoded; rest is appended as it stands, so it must
// be a literal path that starts with a slash, or empty for the account itself.
QString handlePath(const Options &o, const char *rest = "")
{
    return QStringLiteral("/accounts/") + segment(o.value(QStringLiteral("handle"))) + QLatin1String(rest);
}

// Copies an option into the request under the member name the service uses, which may differ, as
// with --client and clientName. An option that was not given adds no member at all, while one
// given with an empty value is sent as an empty string.
void putText(Json &body, const Options &o, const char *option, const char *member)
{
    if (o.has(QLatin1String(option)))
        body[member] = o.value(QLatin1String(option)).toStdString();
}

// Like putText(), but the member becomes a JSON number instead of a string. Text that does not
// parse as a whole number converts to 0.
void putNumber(Json &body, const Options &o, const char *option, const char *member)
{
    if (o.has(QLatin1String(option)))
        body[member] = o.value(QLatin1String(option)).toLongLong();
}

// Splits an eight-character code in the middle to make it easier to read: "ABCD1234" becomes
// "ABCD-1234". Other lengths pass unchanged, including the single dash that str() gives for a
// missing code.
QString grouped(const QString &code)
{
    return code.size() == 8 ? code.left(4) + QLatin1Char('-') + code.mid(4) : code;
}

// The parameter is a non-const copy on purpose: operator[] then adds a missing member as null,
// which str() shows as a dash. On a const object the same lookup requires the member to exist.
QString printStatus(Json j)
{
    return QStringLiteral("status: ") + str(j["status"]);
}

// Shared by the commands that show and change an account, so both answers must have the same
// shape. Members read through str() may be missing, but get<int>() and get<bool>() throw on null,
// so threshold, aliasForwarding and contactsActive have to be present.
QString printAccount(Json j)
{
    QString out = QStringLiteral("account @%1 (%2), locale %3, threshold %4, forwarding %5\n")
                      .arg(str(j["handle"]), str(j["displayName"]), str(j["locale"]))
                      .arg(j["threshold"].get<int>())
                      .arg(j["aliasForwarding"].get<bool>() ? QStringLiteral("on") : QStringLiteral("off"));
    // activeRecovery is either null, shown as "no", or an object whose status is shown. The null
    // test comes first because the nested lookup is meant for an object.
    out +=
        QStringLiteral("recovery key saved: %1; active contacts: %2; recovery running: %3\n")
            .arg(str(j["keySavedAt"]))
            .arg(j["contactsActive"].get<int>())
            .arg(j["activeRecovery"].is_null() ? QStringLiteral("no") : str(j["activeRecovery"]["status"]));
    // A null or empty device list runs the loop zero times. The elements are const references, so
    // a lookup cannot add a missing member here, and each device must carry all six members that
    // are read below.
    for (const Json &d : j["devices"]) {
        // All six values go into one arg() call, which replaces the markers in a single pass, so a
        // device name that itself contains "%4" is printed as it is. Flags that are false
        // contribute an empty string.
        out += QStringLiteral("  device %1  %2 (%3)%4%5%6\n")
                   .arg(str(d["id"]), str(d["name"]), str(d["platform"]),
                        d["simulated"].get<bool>() ? QStringLiteral(", played by devctl") : QString(),
                        d["online"].get<bool>() ? QStringLiteral(", online") : QString(),
                        d["removed"].get<bool>() ? QStringLiteral(", removed") : QString());
    }
    // Drops the newline after the last line, so the result ends without one, as the other print
    // functions' results do.
    return out.trimmed();
}

// Prints the progress of a recovery for the status command and for both answers of a contact. With
// one approval out of two needed it reads "confirmed 1 of 2"; a readyAt that is still null shows
// as a dash.
QString printRecovery(Json j)
{
    return QStringLiteral("recovery %1: %2, confirmed %3 of %4, ready at %5, expires %6")
        .arg(str(j["requestId"]), str(j["status"]))
        .arg(j["approvals"].get<int>())
        .arg(j["needed"].get<int>())
        .arg(str(j["readyAt"]), str(j["expiresAt"]));
}

// Builds the table in the order in which the entries are added. The braces fill Command by
// position: name, usage, summary, required options, request builder, answer printer. Reordering
// the fields of Command would therefore break every entry here.
QList<Command> buildCommands()
{
    QList<Command> list;
    const auto add = [&list](Command command) { list.append(std::move(command)); };

    add({QStringLiteral("create-account"),
         QStringLiteral("--handle H --name NAME [--locale en|ru] [--email E] [--device NAME]"),
         QStringLiteral("create an account (with a device played by devctl when --device is given)"),
         {QStringLiteral("handle"), QStringLiteral("name")},
         [](const Options &o) {
             // A braced list of pairs that start with a string becomes a JSON object. The required
             // options go in directly, while the optional ones follow through putText(), so that
             // they are left out when not given.
             Json body = {{"handle", o.value(QStringLiteral("handle")).toStdString()},
                          {"displayName", o.value(QStringLiteral("name")).toStdString()}};
             putText(body, o, "locale", "locale");
             putText(body, o, "email", "email");
             putText(body, o, "device", "device");
             return ControlCall{"POST", QStringLiteral("/accounts"), body};
         },
         [](Json j) {
             QString out = QStringLiteral("account @%1 created\nrecovery key: %2")
                               .arg(str(j["handle"]), str(j["recoveryKey"]));
             // deviceId is a string when the answer names a device; otherwise the lookup yields
             // null and the line is left out.
             if (j["deviceId"].is_string())
                 out += QStringLiteral("\ndevice: ") + str(j["deviceId"]);
             return out;
         }});
    add({QStringLiteral("account"),
         QStringLiteral("--handle H"),
         QStringLiteral("show an account and its devices"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             return ControlCall{"GET", handlePath(o), std::nullopt};
         },
         printAccount});
    add({QStringLiteral("set-account"),
         QStringLiteral("--handle H [--forwarding on|off] [--threshold N]"),
         QStringLiteral("switch alias forwarding or change the contacts needed for a recovery"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             // Starts as an explicit object because a default Json is null: with no option given,
             // the body is then sent as {} and not as null.
             Json body = Json::object();
             if (o.has(QStringLiteral("forwarding")))
                 body["aliasForwarding"] = o.value(QStringLiteral("forwarding")) == QLatin1String("on");
             // The option arrives as text but is sent as a number, so --threshold 3 gives
             // {"threshold":3}.
             putNumber(body, o, "threshold", "threshold");
             return ControlCall{"PATCH", handlePath(o), body};
         },
         printAccount});
    add({QStringLiteral("add-device"),
         QStringLiteral("--handle H [--name NAME] [--platform android|windows|linux]"),
         QStringLiteral("add a device to the account, played by devctl"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             Json body = Json::object();
             putText(body, o, "name", "name");
             putText(body, o, "platform", "platform");
             return ControlCall{"POST", handlePath(o, "/devices"), body};
         },
         [](Json j) {
             return QStringLiteral("device %1 (%2) added").arg(str(j["deviceId"]), str(j["name"]));
         }});
    add({QStringLiteral("revoke-device"),
         QStringLiteral("--device ID"),
         QStringLiteral("remove a device from its account, as the web account would"),
         {QStringLiteral("device")},
         [](const Options &o) {
             // The device id alone addresses the device, so this path does not go through an
             // account and needs no handle.
             return ControlCall{
                 "POST", QStringLiteral("/devices/%1/revoke").arg(segment(o.value(QStringLiteral("device")))),
                 std::nullopt};
         },
         [](Json) { return QStringLiteral("device removed"); }});
    add({QStringLiteral("pairing"),
         QStringLiteral("--handle H"),
         QStringLiteral("show a pairing code, as \"Add device\" in the web account does"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             // The request has no body: nullopt means that nothing is sent, which differs from an
             // empty JSON object.
             return ControlCall{"POST", handlePath(o, "/pairing"), std::nullopt};
         },
         [](Json j) {
             return QStringLiteral("pairing code: %1 (valid until %2)\nlink: %3")
                 .arg(grouped(str(j["code"])), str(j["expiresAt"]), str(j["link"]));
         }});
    add({QStringLiteral("claim-pairing"),
         QStringLiteral("--code CODE [--name NAME] [--platform android|windows|linux]"),
         QStringLiteral("join the account of a code that the client shows under \"Add a device\""),
         {QStringLiteral("code")},
         [](const Options &o) {
             Json body = Json::object();
             // The code is sent as typed, including a dash in the middle if the user copied one.
             // Nothing here undoes what grouped() adds for display.
             putText(body, o, "code", "code");
             putText(body, o, "name", "name");
             putText(body, o, "platform", "platform");
             return ControlCall{"POST", QStringLiteral("/pairing/claim"), body};
         },
         [](Json j) {
             return QStringLiteral("device %1 (%2) joined").arg(str(j["deviceId"]), str(j["name"]));
         }});
    add({QStringLiteral("web-signin"),
         QStringLiteral(
             "--handle H [--client NAME] [--product mail|vpn|notes|tweak|none] [--ip IP] [--location L]"),
         QStringLiteral("sign in to the account from a browser; shows the number the browser displays"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             Json body = Json::object();
             // The option is called --client, but the service's member is clientName.
             putText(body, o, "client", "clientName");
             putText(body, o, "product", "product");
             putText(body, o, "ip", "ip");
             putText(body, o, "location", "location");
             return ControlCall{"POST", handlePath(o, "/signin"), body};
         },
         [](Json j) {
             // The number is what the approve command expects back in --number, and the request id
             // is what signin-status and the three decision commands take in --request.
             return QStringLiteral("number shown in the browser: %1\nrequest: %2\nexpires: %3")
                 .arg(j["number"].get<int>())
                 .arg(str(j["requestId"]), str(j["expiresAt"]));
         }});
    add({QStringLiteral("signin-status"),
         QStringLiteral("--request ID"),
         QStringLiteral("the state of a sign-in request"),
         {QStringLiteral("request")},
         [](const Options &o) {
             return ControlCall{"GET",
                                QStringLiteral("/signin/") + segment(o.value(QStringLiteral("request"))),
                                std::nullopt};
         },
         [](Json j) {
             return QStringLiteral("request %1 (%2, %3): %4, expires %5")
                 .arg(str(j["requestId"]), str(j["target"]), str(j["clientName"]), str(j["status"]),
                      str(j["expiresAt"]));
         }});
    add({QStringLiteral("approvals"),
         QStringLiteral("--handle H"),
         QStringLiteral("pending sign-in requests of the account"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             return ControlCall{"GET", handlePath(o, "/approvals"), std::nullopt};
         },
         [](Json j) {
             // This answer is a bare array, not an object with members. empty() is also true for
             // null, so an answer without content gives this line too.
             if (j.empty())
                 return QStringLiteral("no pending sign-in requests");
             QStringList lines;
             for (const Json &a : j) {
                 lines << QStringLiteral("%1  %2 '%3'  number %4  expires %5")
                              .arg(str(a["id"]), str(a["target"]), str(a["clientName"]))
                              .arg(a["number"].get<int>())
                              .arg(str(a["expiresAt"]));
             }
             return lines.join(QLatin1Char('\n'));
         }});
    // Approving, denying and reporting share one endpoint and differ in the decision they send.
    // The command name doubles as that decision, so renaming a command here would also change the
    // request.
    for (const char *decision : {"approve", "deny", "report"}) {
        const QString name = QLatin1String(decision);
        // Only approve lists the number as required, because approving has to repeat what the
        // browser displays. For deny and report it is still passed on when given.
        add({name,
             name == QLatin1String("approve") ? QStringLiteral("--request ID --number N [--device ID]")
                                              : QStringLiteral("--request ID [--device ID]"),
             QStringLiteral("%1 a pending sign-in request as another device of the account").arg(name),
             name == QLatin1String("approve")
                 ? QStringList{QStringLiteral("request"), QStringLiteral("number")}
                 : QStringList{QStringLiteral("request")},
             [name](const Options &o) {
                 Json body = {{"decision", name.toStdString()}};
                 putNumber(body, o, "number", "number");
                 putText(body, o, "device", "deviceId");
                 return ControlCall{
                     "POST",
                     QStringLiteral("/signin/%1/decide").arg(segment(o.value(QStringLiteral("request")))),
                     body};
             },
             printStatus});
    }
    add({QStringLiteral("add-session"),
         QStringLiteral("--handle H [--browser B] [--ip IP] [--location L] [--method approval|passkey]"),
         QStringLiteral("add a web session of the account"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             Json body = Json::object();
             putText(body, o, "browser", "browser");
             putText(body, o, "ip", "ip");
             putText(body, o, "location", "location");
             putText(body, o, "method", "method");
             return ControlCall{"POST", handlePath(o, "/sessions"), body};
         },
         [](Json j) {
             return QStringLiteral("web session %1 (%2) added").arg(str(j["id"]), str(j["browser"]));
         }});
    add({QStringLiteral("add-passkey"),
         QStringLiteral("--handle H [--name NAME]"),
         QStringLiteral("add a passkey"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             Json body = Json::object();
             putText(body, o, "name", "name");
             return ControlCall{"POST", handlePath(o, "/passkeys"), body};
         },
         [](Json j) { return QStringLiteral("passkey %1 (%2) added").arg(str(j["id"]), str(j["name"])); }});
    add({QStringLiteral("add-app"),
         QStringLiteral("--handle H --client-id ID --name NAME [--product P]"),
         QStringLiteral("connect an app to the account"),
         {QStringLiteral("handle"), QStringLiteral("client-id"), QStringLiteral("name")},
         [](const Options &o) {
             // Both members are required options and are read directly; --client-id turns into
             // clientId on the way.
             Json body = {{"clientId", o.value(QStringLiteral("client-id")).toStdString()},
                          {"name", o.value(QStringLiteral("name")).toStdString()}};
             putText(body, o, "product", "product");
             return ControlCall{"POST", handlePath(o, "/apps"), body};
         },
         [](Json j) {
             return QStringLiteral("app %1 (%2) connected").arg(str(j["clientId"]), str(j["name"]));
         }});
    add({QStringLiteral("add-contact"),
         QStringLiteral("--handle H --helper H2 [--create]"),
         QStringLiteral("make H2 a trusted contact of H at once (--create makes the account H2 first)"),
         {QStringLiteral("handle"), QStringLiteral("helper")},
         [](const Options &o) {
             // create is a flag without a value, so its mere presence decides. It is sent as true
             // or false in each request, unlike the optional texts, which are left out.
             Json body = {{"helper", o.value(QStringLiteral("helper")).toStdString()},
                          {"create", o.has(QStringLiteral("create"))}};
             return ControlCall{"POST", handlePath(o, "/contacts"), body};
         },
         [](Json j) {
             return QStringLiteral("@%1 is now a trusted contact (%2)")
                 .arg(str(j["helper"]), str(j["contactId"]));
         }});
    add({QStringLiteral("invite"),
         QStringLiteral("--handle H"),
         QStringLiteral("make a trusted-contact invitation of the account H and print its code"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             return ControlCall{"POST", handlePath(o, "/contacts/invite"), std::nullopt};
         },
         [](Json j) { return QStringLiteral("code: %1\nlink: %2").arg(str(j["code"]), str(j["link"])); }});
    add({QStringLiteral("accept-invite"),
         QStringLiteral("--helper H2 --code CODE"),
         QStringLiteral("accept a trusted-contact invitation as the account H2"),
         {QStringLiteral("helper"), QStringLiteral("code")},
         [](const Options &o) {
             // No account appears in the path: the helper is named in the body, and the invitation
             // is identified by its code.
             return ControlCall{"POST", QStringLiteral("/contacts/accept"),
                                Json{{"helper", o.value(QStringLiteral("helper")).toStdString()},
                                     {"code", o.value(QStringLiteral("code")).toStdString()}}};
         },
         [](Json j) {
             return QStringLiteral("now helping @%1 (%2)").arg(str(j["handle"]), str(j["displayName"]));
         }});
    add({QStringLiteral("start-recovery"),
         QStringLiteral("--handle H"),
         QStringLiteral("start a recovery of H through its trusted contacts, as someone without a device"),
         {QStringLiteral("handle")},
         [](const Options &o) {
             return ControlCall{"POST", handlePath(o, "/recovery"), std::nullopt};
         },
         [](Json j) {
             // The check code printed here is the one confirm-recovery takes in --code, and the
             // request id fits --request of the recovery commands.
             return QStringLiteral("recovery %1 started\ncheck code: %2\ncontacts needed: %3\nexpires: %4")
                 .arg(str(j["requestId"]), str(j["verifyCode"]))
                 .arg(j["needed"].get<int>())
                 .arg(str(j["expiresAt"]));
         }});
    add({QStringLiteral("recovery-status"),
         QStringLiteral("--request ID"),
         QStringLiteral("the state of a recovery"),
         {QStringLiteral("request")},
         [](const Options &o) {
             return ControlCall{"GET",
                                QStringLiteral("/recovery/") + segment(o.value(QStringLiteral("request"))),
                                std::nullopt};
         },
         printRecovery});
    // Both answers to a recovery use one endpoint. Unlike the sign-in decisions above, the command
    // names are not sent: confirm-recovery sends "approve" and decline-recovery sends "deny".
    for (const char *decision : {"confirm-recovery", "decline-recovery"}) {
        const bool confirm = QLatin1String(decision) == QLatin1String("confirm-recovery");
        add({QLatin1String(decision),
             confirm ? QStringLiteral("(--request ID | --handle H) --helper H2 --code CODE")
                     : QStringLiteral("(--request ID | --handle H) --helper H2"),
             confirm ? QStringLiteral("confirm a recovery as the trusted contact H2, with the check code")
                     : QStringLiteral("decline a recovery as the trusted contact H2"),
             confirm ? QStringList{QStringLiteral("helper"), QStringLiteral("code")}
                     : QStringList{QStringLiteral("helper")},
             [confirm](const Options &o) {
                 Json body = {{"helper", o.value(QStringLiteral("helper")).toStdString()},
                              {"decision", confirm ? "approve" : "deny"}};
                 // Required for confirming, optional for declining; when both a request and a
                 // handle are given, the request decides the path.
                 putText(body, o, "code", "code");
                 // Without a request id, the recovery that runs for the account H is meant.
                 const QString path = o.has(QStringLiteral("request"))
                                          ? QStringLiteral("/recovery/%1/answer")
                                                .arg(segment(o.value(QStringLiteral("request"))))
                                          : handlePath(o, "/recovery/answer");
                 return ControlCall{"POST", path, body};
             },
             printRecovery});
    }
    add({QStringLiteral("send-event"),
         QStringLiteral("--event NAME [--handle H | --device ID]"),
         QStringLiteral("push an event to the open sockets of an account, a device or everyone"),
         {QStringLiteral("event")},
         [](const Options &o) {
             // --handle and --device narrow the receivers. With neither, the body holds the event
             // name alone, which addresses everyone.
             Json body = {{"event", o.value(QStringLiteral("event")).toStdString()}};
             putText(body, o, "handle", "handle");
             putText(body, o, "device", "deviceId");
             return ControlCall{"POST", QStringLiteral("/events"), body};
         },
         [](Json j) { return QStringLiteral("delivered to %1 sockets").arg(j["delivered"].get<int>()); }});
    add({QStringLiteral("add-activity"),
         QStringLiteral("--handle H --type TYPE [--suspicious] [--count N]"),
         QStringLiteral("add events to the account's history"),
         {QStringLiteral("handle"), QStringLiteral("type")},
         [](const Options &o) {
             // The flag is sent as an explicit true or false, while count is left out unless
             // given, so that the service chooses the number.
             Json body = {{"type", o.value(QStringLiteral("type")).toStdString()},
                          {"suspicious", o.has(QStringLiteral("suspicious"))}};
             putNumber(body, o, "count", "count");
             return ControlCall{"POST", handlePath(o, "/activity"), body};
         },
         [](Json j) { return QStringLiteral("%1 events added").arg(j["added"].get<int>()); }});
    add({QStringLiteral("fault"),
         QStringLiteral(
             "[--delay-ms N] [--status S] [--code C] [--message M] [--stall] [--stall-body] [--count N] "
             "[--path P]"),
         QStringLiteral("arm a fault of the API: slow answers, a chosen error, no answer at all, or an "
                        "answer whose body stops after the head"),
         {},
         [](const Options &o) {
             // No option is required, so the body may be an empty object. The options combine
             // freely: --status 503 --count 2 gives {"status":503,"count":2}, in whatever member
             // order Json keeps.
             Json body = Json::object();
             putNumber(body, o, "delay-ms", "delayMs");
             putNumber(body, o, "status", "status");
             putText(body, o, "code", "code");
             putText(body, o, "message", "message");
             putNumber(body, o, "count", "count");
             putText(body, o, "path", "path");
             // The two stall flags are sent as true or not at all; false is never sent.
             if (o.has(QStringLiteral("stall")))
                 body["stall"] = true;
             if (o.has(QStringLiteral("stall-body")))
                 body["stallBody"] = true;
             return ControlCall{"POST", QStringLiteral("/faults"), body};
         },
         [](Json j) { return QStringLiteral("faults: ") + QString::fromStdString(j.dump()); }});
    add({QStringLiteral("clear-faults"),
         QString(),
         QStringLiteral("disarm every fault"),
         {},
         [](const Options &) {
             return ControlCall{"DELETE", QStringLiteral("/faults"), std::nullopt};
         },
         [](Json) { return QStringLiteral("no faults armed"); }});
    add({QStringLiteral("drop-websockets"),
         QString(),
         QStringLiteral("cut every open event socket"),
         {},
         [](const Options &) {
             // Dropping closes the sockets, which a client can notice at once; silencing, the next
             // command, leaves them open, so a client has to detect the missing answers by itself.
             return ControlCall{"POST", QStringLiteral("/websockets/drop"), std::nullopt};
         },
         [](Json j) { return QStringLiteral("%1 sockets dropped").arg(j["dropped"].get<int>()); }});
    add({QStringLiteral("silence-websockets"),
         QString(),
         QStringLiteral("leave every open event socket open but silent: no pong, no event"),
         {},
         [](const Options &) {
             return ControlCall{"POST", QStringLiteral("/websockets/silence"), std::nullopt};
         },
         [](Json j) { return QStringLiteral("%1 sockets silenced").arg(j["silenced"].get<int>()); }});
    add({QStringLiteral("clock"),
         QStringLiteral("[--advance SECONDS]"),
         QStringLiteral("show the service's time, or move it forward"),
         {},
         [](const Options &o) {
             // One command covers two endpoints: --advance 3600 posts {"seconds":3600}, and
             // without the option the time is just read. Both answers go to the same printer, so
             // both need now and offsetSeconds.
             if (o.has(QStringLiteral("advance"))) {
                 return ControlCall{"POST", QStringLiteral("/clock/advance"),
                                    Json{{"seconds", o.value(QStringLiteral("advance")).toLongLong()}}};
             }
             return ControlCall{"GET", QStringLiteral("/clock"), std::nullopt};
         },
         [](Json j) {
             return QStringLiteral("service time: %1 (moved forward by %2 s)")
                 .arg(str(j["now"]))
                 .arg(j["offsetSeconds"].get<qint64>());
         }});
    return list;
}

} // namespace

// Built on the first call and kept until the program ends. The list is const and never changes
// afterwards, so references and pointers to its entries stay valid between calls.
const QList<Command> &commands()
{
    static const QList<Command> list = buildCommands();
    return list;
}

// Compares names exactly, including case, and returns null for an unknown one. The pointer refers
// to the shared table, so the caller must not delete it.
const Command *findCommand(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// This list is kept by hand and is not derived from the table: an option that a new command reads
// has to be added here as well. Names in the first loop are flags, for which has() is the whole
// answer; those in the second loop carry a value.
QList<std::pair<QString, bool>> optionNames()
{
    QList<std::pair<QString, bool>> names;
    for (const char *flag : {"create", "suspicious", "stall", "stall-body"})
        names.append({QLatin1String(flag), false});
    for (const char *option :
         {"handle",    "name",     "locale",    "email",   "device",   "platform", "forwarding",
          "threshold", "client",   "product",   "ip",      "location", "request",  "number",
          "browser",   "method",   "client-id", "helper",  "code",     "event",    "type",
          "count",     "delay-ms", "status",    "message", "path",     "advance"})
        names.append({QLatin1String(option), true});
    return names;
}

} // namespace norvi::devctl

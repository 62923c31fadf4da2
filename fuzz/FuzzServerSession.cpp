// The reference service driven through a whole session. A scripted prologue builds what every
// handler needs to get past its first lookup: the account "vera" with a device, two more accounts
// (anna, boris) that are vera's trusted contacts and one (lena) that is not, a pending sign-in request of a
// new device, a running contact recovery, a pairing code, an invitation, a web session, a passkey, an app and
// an alias. The input is then a sequence of steps, each one request with real ids, tokens, secrets and
// signatures, which the input may replace or override:
//   [operation] [caller] [choice] [length] [length bytes: a JSON object merged over the body]
// (NORVI_FUZZ_TRACE=1 prints each request and its status, for writing seeds.)
// and a step may also move the clock. Every request must end in an answer or an ApiError; any
// other exception is an internal error (500) and breaks the run.
#include "FuzzSupport.h"

#include "ApiError.h"
#include "BodyReader.h"
#include "DeviceKey.h"
#include "IdentityService.h"
#include "RandomSource.h"
#include "Router.h"
#include "Routes.h"
#include "Signing.h"

#include <QUrl>

#include <array>
#include <functional>

namespace {

using namespace norvi;
using namespace norvi::server;

// Predictable randomness keeps a crashing input reproducible. A long period matters: ids made
// from a short cycle would repeat within one session and collide in the database, which no real
// random source does.
class CountingRandom final : public RandomSource
{
public:
    // Bytes are handed out low byte first from one continuous stream, and what is left of a word
    // waits for the next call. A request for 3 bytes and then one for 8 use bytes 0 to 2 of the
    // first word, then its other 5, then 3 of the second. How callers split their requests
    // therefore does not change the stream, but the order of the calls does.
    void fill(void *buffer, qsizetype size) override
    {
        auto *bytes = static_cast<unsigned char *>(buffer);
        for (qsizetype i = 0; i < size; ++i) {
            if (m_left == 0) {
                // splitmix64
                std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                m_word = z ^ (z >> 31);
                m_left = 8;
            }
            bytes[i] = static_cast<unsigned char>(m_word);
            m_word >>= 8;
            --m_left;
        }
    }

private:
    // Starts at 0 for every object, so each new session draws the same bytes again.
    std::uint64_t m_state = 0;
    std::uint64_t m_word = 0;
    // Bytes of m_word not handed out yet, 0 to 8; at 0 the next byte asked for mixes a new word.
    int m_left = 0;
};

// Reads a string field without ever throwing over its shape: a null value, a non-object, a missing
// key and a value of another type all give an empty string. Callers rely on that to treat a failed
// answer and an absent field alike. The contains() test has to come before the lookup, because
// operator[] on a const object must not be given a missing key.
std::string str(const Json &value, const char *key)
{
    if (value.is_object() && value.contains(key) && value[key].is_string())
        return value[key].get<std::string>();
    return {};
}

QString qstr(const Json &value, const char *key)
{
    return QString::fromStdString(str(value, key));
}

// One person's device: its key, and its id and token once enrolled.
struct Device
{
    DeviceKey key;
    QString id;
    // Empty until adopt() stores one; call() then leaves the Authorization header out, so the
    // device acts as a stranger that can still sign.
    QString token;
};

// One service with its router, plus what a client would remember between requests: ids, secrets,
// codes and device tokens. The constructor only wires the routes and makes keys; prologue() must
// run once before run(), as the steps send back what it stored. Every request, including those of
// the prologue and the control surface, goes through call().
class Session
{
public:
    Session()
        : m_service(m_options, m_random)
        , m_vera{DeviceKey::generate(m_random), {}, {}}
        , m_anna{DeviceKey::generate(m_random), {}, {}}
        , m_boris{DeviceKey::generate(m_random), {}, {}}
        , m_lena{DeviceKey::generate(m_random), {}, {}}
        , m_joiner{DeviceKey::generate(m_random), {}, {}}
        , m_lost{DeviceKey::generate(m_random), {}, {}}
        , m_spare{DeviceKey::generate(m_random), {}, {}}
    {
        // The prologue already sends its requests through the router, so all routes have to be in
        // place before it starts.
        addDeviceRoutes(m_router, m_service);
        addAccountRoutes(m_router, m_service);
        addSigninRoutes(m_router, m_service);
        addRecoveryRoutes(m_router, m_service);
        addSecurityRoutes(m_router, m_service);
        addControlPeopleRoutes(m_router, m_service);
    }

    // Order matters here: accounts must exist before the control surface can link them by handle,
    // and vera needs her token before she can invite a contact or create an alias.
    void prologue()
    {
        // Only vera's recovery key is kept, since step 33 always names her account unless the
        // input overrides the handle.
        m_recoveryKey = qstr(signup(m_vera, "vera", "Vera"), "recoveryKey");
        signup(m_anna, "anna", "Anna");
        signup(m_boris, "boris", "Boris");
        // lena is nobody's contact yet: she can accept an invitation.
        signup(m_lena, "lena", "Lena");
        expect(control("POST", "/accounts/vera/contacts", Json{{"helper", "anna"}}), 201);
        expect(control("POST", "/accounts/vera/contacts", Json{{"helper", "boris"}}), 201);
        // anna helps boris too, so her assist list is not only vera's.
        control("POST", "/accounts/boris/contacts", Json{{"helper", "anna"}});

        // The enroll() argument is evaluated first, so its challenge request is finished before
        // this one is sent. The joiner gets no token here; that comes when step 22 completes the
        // request.
        const Json signin = call("POST", "/api/v1/signin/requests", nullptr,
                                 Json{{"handle", "vera"}, {"target", "device"}, {"device", enroll(m_joiner)}})
                                .body.value_or(Json());
        m_signinId = qstr(signin, "requestId");
        m_signinSecret = str(signin, "secret");
        m_signinNumber = signin.value("number", 0);
        // A second pending sign-in, with its own id and number, kept apart from the device one so
        // that step 19 can answer either.
        const Json web = control("POST", "/accounts/vera/signin", Json{{"clientName", "Browser"}});
        m_webSigninId = qstr(web, "requestId");
        m_webNumber = web.value("number", 0);

        const Json recovery = call("POST", "/api/v1/recovery/requests", nullptr,
                                   Json{{"handle", "vera"}, {"target", "device"}, {"device", enroll(m_lost)}})
                                  .body.value_or(Json());
        // Id, secret and verify code belong to the same request: the new device sends the secret,
        // while helpers send the verify code with their approval.
        m_recoveryId = qstr(recovery, "requestId");
        m_recoverySecret = str(recovery, "secret");
        m_verifyCode = qstr(recovery, "verifyCode");

        m_pairingCode = qstr(control("POST", "/accounts/vera/pairing", Json::object()), "code");
        const Json invite = call("POST", "/api/v1/recovery/contacts/invite", &m_vera, Json::object(), true)
                                .body.value_or(Json());
        m_inviteCode = qstr(invite, "code");
        m_contactId = qstr(invite, "contactId");
        m_sessionId = qstr(control("POST", "/accounts/vera/sessions", Json{{"browser", "Firefox"}}), "id");
        m_passkeyId = qstr(control("POST", "/accounts/vera/passkeys", Json{{"name", "Key"}}), "id");
        control("POST", "/accounts/vera/apps",
                Json{{"clientId", "mail"}, {"name", "Mail"}, {"product", "mail"}});
        m_aliasId = qstr(
            call("POST", "/api/v1/aliases", &m_vera, Json{{"label", "shop"}}).body.value_or(Json()), "id");
        // qstr() turns a refused request or a missing field into an empty string, so an empty
        // value here means that its setup step did not work. Stopping now keeps the steps from
        // running against half a state.
        if (m_signinId.isEmpty() || m_recoveryId.isEmpty() || m_pairingCode.isEmpty() ||
            m_inviteCode.isEmpty())
            fuzz::fail("the prologue did not build its state");
    }

    // Runs the input's steps; returns how many ran.
    void run(const std::uint8_t *data, std::size_t size)
    {
        std::size_t at = 0;
        // A step needs its four header bytes, so one to three bytes at the end are ignored. The
        // same condition keeps the subtraction for the length below from wrapping around.
        for (int step = 0; step < 48 && at + 4 <= size; ++step) {
            const std::uint8_t operation = data[at];
            const std::uint8_t caller = data[at + 1];
            const std::uint8_t choice = data[at + 2];
            // The announced length is cut to what is left. With 10 bytes of input and a length
            // byte of 200, the first step gets 6 bytes, at becomes 10 and the loop ends.
            const std::size_t length = std::min<std::size_t>(data[at + 3], size - at - 4);
            const QByteArray extra = fuzz::bytes(data + at + 4, length);
            at += 4 + length;
            // Stays an empty object when the bytes are refused as a body, so the step still runs
            // with its default fields. The raw bytes are passed on as well, because some steps
            // build ids or a cursor from them.
            Json overrides = Json::object();
            try {
                overrides = parseRequestBody(extra);
            } catch (const ApiError &) {
            }
            runStep(operation, caller, choice, overrides, extra);
        }
    }

private:
    struct Answer
    {
        int status = 0;
        // Stays empty when the request ended in an ApiError, so callers test it before reading
        // fields.
        std::optional<Json> body;
    };

    // control() returns null for any status outside 200 to 299 and for an answer without a body,
    // so the null test covers both.
    void expect(const Json &answer, int)
    {
        if (answer.is_null())
            fuzz::fail("a prologue step of the control surface failed");
    }

    // Builds the device part of a request: it asks for a challenge, then signs the public key
    // together with it. The device itself is not changed; its id and token arrive only when a
    // later answer is given to adopt(). Each call sends a request of its own, so the result should
    // be built for one use.
    Json enroll(Device &device)
    {
        const QString challenge =
            qstr(call("POST", "/api/v1/device/challenge", nullptr, Json::object()).body.value_or(Json()),
                 "challenge");
        return Json{
            {"name", "Fuzz PC"},
            {"platform", "windows"},
            {"publicKey", device.key.publicKey().toStdString()},
            {"challenge", challenge.toStdString()},
            {"signature",
             device.key.sign(signing::enrollMessage(device.key.publicKey(), challenge)).toStdString()}};
    }

    // A device that has never joined anything: each enrollment attempt has its own key.
    Json freshEnroll()
    {
        // The previous spare key is dropped, so only the newest attempt can still be signed for.
        m_spare = Device{DeviceKey::generate(m_random), {}, {}};
        return enroll(m_spare);
    }

    // Enrolls the device and creates the account in one request, then stores the token and id in
    // the device. The whole answer is returned because the prologue also needs the recovery key in
    // it. Anything but a 200 with a body stops the run.
    Json signup(Device &device, const char *handle, const char *name)
    {
        const Answer answer = call(
            "POST", "/api/v1/signup/device", nullptr,
            Json{{"handle", handle}, {"displayName", name}, {"locale", "en"}, {"device", enroll(device)}});
        if (answer.status != 200 || !answer.body)
            fuzz::fail("a prologue sign-up failed");
        adopt(device, *answer.body);
        return *answer.body;
    }

    // Without a token in the answer the device keeps its old id and token. With one, both are
    // replaced together, so an answer that has a token but no deviceId leaves the id empty.
    static void adopt(Device &device, const Json &enrolled)
    {
        if (!str(enrolled, "token").empty()) {
            device.token = qstr(enrolled, "token");
            device.id = qstr(enrolled, "deviceId");
        }
    }

    // Control requests carry no device, so neither a bearer token nor a proof, and they come from
    // the default peer 127.0.0.1. Null stands for every failure; callers that need the exact
    // status have to use call().
    Json control(const char *method, const QString &path, const Json &body)
    {
        const Answer answer = call(method, QStringLiteral("/control/v1") + path, nullptr, body);
        return answer.status >= 200 && answer.status < 300 && answer.body ? *answer.body : Json();
    }

    // Returns the challenge and the signature joined by a dot. The challenge request passes no
    // device, which is what ends the recursion between this method and call().
    QString proof(Device &device, const QString &method, const QString &path)
    {
        const QString challenge =
            qstr(call("POST", "/api/v1/device/challenge", nullptr, Json::object()).body.value_or(Json()),
                 "challenge");
        // The signature covers the method and the decoded path without the query, the same form
        // that call() puts in decodedPath. For "/api/v1/activity?limit=5" the signed path is
        // "/api/v1/activity".
        return challenge + QLatin1Char('.') +
               device.key.sign(signing::sensitiveMessage(method, QUrl(path).path(), challenge));
    }

    // The single way into the service. It builds the request, adds token and proof where asked,
    // dispatches it and reduces the outcome to a status and an optional body. An ApiError counts
    // as a normal answer; any other standard exception ends the run.
    Answer call(const QString &method, const QString &path, Device *device, const Json &body,
                bool withProof = false, int peer = 1)
    {
        ApiRequest request;
        request.method = method;
        const QUrl url(path);
        // The path is kept in two forms: fully encoded, where an escaped slash stays inside its
        // segment, and decoded.
        request.path = url.path(QUrl::FullyEncoded);
        request.decodedPath = url.path();
        request.query = QUrlQuery(url);
        request.body = body.is_object() ? body : Json::object();
        request.peer = QHostAddress(quint32((127u << 24) | quint32(peer)));
        if (device && !device->token.isEmpty())
            request.authorization = "Bearer " + device->token.toLatin1();
        // This sends a complete challenge request of its own before the outer one is dispatched.
        if (device && withProof)
            request.proof = proof(*device, method, path).toLatin1();
        Answer answer;
        try {
            // Runs ahead of each dispatch and inside the try block, so an exception from it is
            // judged like one from a handler.
            m_service.sweep();
            const ApiResponse response = m_router.dispatch(request);
            answer.status = response.status;
            answer.body = response.body;
            // Serializing is part of the test, though the text is thrown away. The replace handler
            // swaps invalid UTF-8 for a replacement character; the default handler would throw and
            // make stray input bytes in an answer look like an internal error.
            if (response.body)
                (void)response.body->dump(-1, ' ', false, Json::error_handler_t::replace);
        } catch (const ApiError &error) {
            answer.status = error.status();
            (void)error.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        } catch (const std::exception &error) {
            // Printed before the run is stopped, because the input alone does not show which of
            // its requests failed.
            std::fprintf(stderr, "%s %s: %s\n", qPrintable(method), qPrintable(path), error.what());
            fuzz::fail("a request ended in an internal error");
        }
        // NORVI_FUZZ_TRACE=1 shows what an input does, for writing seeds that go deep.
        static const bool trace = qEnvironmentVariableIsSet("NORVI_FUZZ_TRACE");
        if (trace)
            std::fprintf(stderr, "%s %s -> %d\n", qPrintable(method), qPrintable(path), answer.status);
        return answer;
    }

    // Vera owns two of the seven values, as most of the prepared state is hers. Null means an
    // anonymous request. The joiner can be picked before its sign-in is complete and then has no
    // token.
    Device *pickCaller(std::uint8_t byte)
    {
        switch (byte % 7) {
        case 0:
            return nullptr;
        case 1:
        case 2:
            return &m_vera;
        case 3:
            return &m_anna;
        case 4:
            return &m_boris;
        case 5:
            return &m_joiner;
        default:
            return &m_lena;
        }
    }

    // The id a path or body gets: the real one mostly, another kind's, or junk.
    QString pickId(std::uint8_t choice, const QString &real, const QByteArray &extra)
    {
        // Only bits 4 to 6 count, so the real id is chosen exactly when bit 0x40 is set. For
        // example 0x40 gives 4 and the real id, 0x10 gives 1 and the recovery id, and 0x20 gives 2
        // and text from the input.
        switch ((choice >> 4) % 8) {
        case 0:
            return m_signinId;
        case 1:
            return m_recoveryId;
        case 2:
            // Percent-encoding keeps characters such as "/", "?" and "#" from changing the shape
            // of the path when call() parses it as a URL. With no extra bytes the id is empty and
            // the path has an empty segment.
            return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(extra.left(24))));
        case 3:
            return QStringLiteral("x");
        default:
            return real;
        }
    }

    // An entry listed twice is drawn twice as often: with approve, approve, report, a choice of 4
    // gives 4 % 3 = 1 and approve, while 5 gives 2 and report. The list must not be empty, since
    // its size is the divisor.
    static QString decisionOf(std::uint8_t choice, std::initializer_list<const char *> decisions)
    {
        const auto *it = decisions.begin() + (choice % decisions.size());
        return QString::fromLatin1(*it);
    }

    // Overrides work on top-level keys only and replace the whole value. An override {"device":
    // {"name": "x"}} removes the prepared key, challenge and signature with the rest of the old
    // object. A key can be set to null but not taken out.
    static Json merged(Json body, const Json &overrides)
    {
        for (const auto &[key, value] : overrides.items())
            body[key] = value;
        return body;
    }

    // Sends one request with valid defaults, or with deliberate variations picked by the bits of
    // choice, and stores what later steps need from the answer. The same choice bits serve several
    // purposes at once, so changing one mask also changes what existing inputs do.
    void runStep(std::uint8_t operation, std::uint8_t callerByte, std::uint8_t choice, const Json &overrides,
                 const QByteArray &extra)
    {
        Device *caller = pickCaller(callerByte);
        // Bits 4 and 5 of the caller byte give peers 1 to 4, while the whole byte picks the
        // caller. 0x11 is 17: 17 % 7 = 3 is anna, and the peer is 127.0.0.2.
        const int peer = 1 + (callerByte >> 4) % 4;
        const bool withProof = choice & 0x08;
        // Overrides are merged after a step has built and signed its body, so changing a signed
        // field leaves the old signature in place and exercises the mismatch. The proof is made
        // later, in call(), and is not affected by them.
        const auto send = [&](const char *method, const QString &path, Json body = Json::object(),
                              bool proofAlways = false) {
            return call(QString::fromLatin1(method), path, caller, merged(std::move(body), overrides),
                        withProof || proofAlways, peer);
        };
        const QString api = QStringLiteral("/api/v1");
        // Operation bytes wrap, so 40 means the same as 0. Renumbering the cases or changing the
        // modulus gives every stored input another meaning.
        switch (operation % 40) {
        case 0:
            send("GET", api + "/me");
            break;
        case 1:
            send("PATCH", api + "/me", Json{{"displayName", "Vera V"}, {"locale", "ru"}});
            break;
        case 2:
            // Deletes the account for one choice in eight only; otherwise the step sends nothing,
            // so that the following steps usually still have an account to work with.
            if ((choice & 0x07) == 0)
                send("DELETE", api + "/me");
            break;
        case 3:
            send("GET", api + "/overview");
            break;
        case 4:
            // The limit runs from 0 to 39, which includes zero. A choice of 0x45 is 69, so the
            // limit is 29, and bit 0x40 adds a cursor from the input, encoded so that an "&" in it
            // cannot start another parameter.
            send("GET", api + "/activity?limit=" + QString::number(choice % 40) +
                            ((choice & 0x40)
                                 ? QStringLiteral("&before=") + QString::fromUtf8(QUrl::toPercentEncoding(
                                                                    QString::fromUtf8(extra.left(32))))
                                 : QString()));
            break;
        case 5:
            send("GET", api + "/security");
            break;
        case 6:
            // The low bit decides whose device is the real id: 0x41 names vera's and 0x40 anna's.
            // Depending on the caller, that is an own device or somebody else's.
            send("DELETE", api + "/devices/" + pickId(choice, (choice & 1) ? m_vera.id : m_anna.id, extra));
            break;
        case 7:
            send("PATCH", api + "/devices/" + pickId(choice, m_vera.id, extra), Json{{"name", "Renamed"}});
            break;
        case 8:
            send("DELETE", api + "/sessions/" + pickId(choice, m_sessionId, extra));
            break;
        case 9:
            send("POST", api + "/sessions/revoke-others");
            break;
        case 10:
            send("DELETE", api + "/passkeys/" + pickId(choice, m_passkeyId, extra));
            break;
        case 11:
            send("PATCH", api + "/passkeys/" + pickId(choice, m_passkeyId, extra), Json{{"name", "Renamed"}});
            break;
        case 12:
            send("GET", api + "/apps");
            break;
        case 13:
            send("DELETE", api + "/apps/" + pickId(choice, QStringLiteral("mail"), extra));
            break;
        case 14: {
            const Answer created = send("POST", api + "/aliases", Json{{"label", "news"}});
            // Steps 15 and 16 then work on the newest alias; a refused creation keeps the earlier
            // id.
            if (created.status == 201 && created.body)
                m_aliasId = qstr(*created.body, "id");
            break;
        }
        case 15:
            send("PATCH", api + "/aliases/" + pickId(choice, m_aliasId, extra),
                 Json{{"enabled", bool(choice & 1)}});
            break;
        case 16:
            send("DELETE", api + "/aliases/" + pickId(choice, m_aliasId, extra));
            break;
        case 17:
            send("GET", api + "/aliases");
            break;
        case 18:
            send("GET", api + "/approvals");
            break;
        case 19: {
            // The bit that selects the web request is also the one that makes pickId() return the
            // real id, so a web choice always gets m_webSigninId. The device request is reached
            // with bits 4 to 6 all clear.
            const bool web = choice & 0x40;
            const QString id = pickId(choice, web ? m_webSigninId : m_signinId, extra);
            const QString decision = decisionOf(choice, {"approve", "approve", "report"});
            std::optional<int> number;
            // Only an approval carries a number; a report is signed without one. Choice 0 approves
            // with the number of the request, while choice 4 also approves but sends 4 as a guess.
            if (decision == QLatin1String("approve"))
                number = (choice & 0x04) ? int(choice) : (web ? m_webNumber : m_signinNumber);
            Json body = {{"decision", decision.toStdString()}};
            if (number)
                body["number"] = *number;
            // Signed with the caller's own key over the id, decision and number used here. An
            // anonymous caller has no key, so the field is left out.
            if (caller)
                body["signature"] =
                    caller->key.sign(signing::approvalMessage(id, decision, number)).toStdString();
            send("POST", api + "/approvals/" + id, body);
            break;
        }
        case 20: {
            const Answer created = send("POST", api + "/signin/requests",
                                        Json{{"handle", (choice & 1) ? "vera" : "anna"},
                                             {"target", "device"},
                                             {"device", freshEnroll()}});
            if (created.status == 201 && created.body) {
                // Id, secret and number are replaced together and only on success, so the stored
                // three always describe one request.
                m_signinId = qstr(*created.body, "requestId");
                m_signinSecret = str(*created.body, "secret");
                m_signinNumber = created.body->value("number", 0);
            }
            break;
        }
        case 21:
            send("POST", api + "/signin/requests/" + pickId(choice, m_signinId, extra) + "/status",
                 Json{{"secret", m_signinSecret}});
            break;
        case 22: {
            const Answer done =
                send("POST", api + "/signin/requests/" + pickId(choice, m_signinId, extra) + "/complete",
                     Json{{"secret", m_signinSecret}});
            if (done.status == 200 && done.body)
                adopt(m_joiner, *done.body);
            break;
        }
        case 23: {
            const Answer created = send("POST", api + "/recovery/requests",
                                        Json{{"handle", (choice & 1) ? "vera" : "boris"},
                                             {"target", "device"},
                                             {"device", freshEnroll()}});
            if (created.status == 201 && created.body) {
                // As with sign-in, the three values change together; a new id with an old secret
                // or verify code would make the later steps fail for the wrong reason.
                m_recoveryId = qstr(*created.body, "requestId");
                m_recoverySecret = str(*created.body, "secret");
                m_verifyCode = qstr(*created.body, "verifyCode");
            }
            break;
        }
        case 24:
            send("POST", api + "/recovery/requests/" + pickId(choice, m_recoveryId, extra) + "/status",
                 Json{{"secret", m_recoverySecret}});
            break;
        case 25: {
            const Answer done =
                send("POST", api + "/recovery/requests/" + pickId(choice, m_recoveryId, extra) + "/complete",
                     Json{{"secret", m_recoverySecret}});
            if (done.status == 200 && done.body)
                adopt(m_lost, *done.body);
            break;
        }
        case 26:
            send("POST", api + "/recovery/requests/" + pickId(choice, m_recoveryId, extra) + "/cancel");
            break;
        case 27:
            send("GET", api + "/assist");
            break;
        case 28: {
            const QString id = pickId(choice, m_recoveryId, extra);
            const QString decision = decisionOf(choice, {"approve", "approve", "deny"});
            std::optional<QString> code;
            // Choice 0x10 approves the stored recovery with its real verify code, 0x14 is 20 and
            // 20 % 3 = 2, so it denies, and 0x16 is 22 and approves with the fixed code.
            if (decision == QLatin1String("approve"))
                code = (choice & 0x04) ? QStringLiteral("000000") : m_verifyCode;
            Json body = {{"decision", decision.toStdString()}};
            if (code)
                body["verifyCode"] = code->toStdString();
            if (caller)
                body["signature"] =
                    caller->key.sign(signing::assistMessage(id, decision, code)).toStdString();
            send("POST", api + "/assist/" + id, body);
            break;
        }
        case 29:
            send("GET", api + "/recovery/contacts");
            break;
        case 30: {
            // The proof is always sent here, whatever bit 0x08 says, and the code and contact id
            // from a successful answer replace the old pair.
            const Answer invite = send("POST", api + "/recovery/contacts/invite", Json::object(), true);
            if (invite.status == 201 && invite.body) {
                m_inviteCode = qstr(*invite.body, "code");
                m_contactId = qstr(*invite.body, "contactId");
            }
            break;
        }
        case 31:
            send("POST", api + "/recovery/contacts/accept",
                 Json{{"code", ((choice & 0x04) ? QStringLiteral("ZZZZ0000") : m_inviteCode).toStdString()}});
            break;
        case 32:
            send("DELETE", api + "/recovery/contacts/" + pickId(choice, m_contactId, extra), Json::object(),
                 true);
            break;
        case 33: {
            const Answer used =
                send("POST", api + "/recovery/key/use",
                     Json{{"handle", "vera"},
                          {"recoveryKey",
                           ((choice & 0x04) ? QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA-AAAA") : m_recoveryKey)
                               .toStdString()},
                          {"target", "device"},
                          {"device", freshEnroll()}});
            // The answer's key becomes the current one, so a later use sends the latest key
            // instead of the one just spent.
            if (used.status == 200 && used.body)
                m_recoveryKey = qstr(*used.body, "recoveryKey");
            break;
        }
        case 34: {
            const Answer rotated = send("POST", api + "/recovery/key/rotate", Json::object(), true);
            if (rotated.status == 200 && rotated.body)
                m_recoveryKey = qstr(*rotated.body, "recoveryKey");
            break;
        }
        case 35:
            send("POST", api + "/recovery/key/saved", Json{{"method", "printed"}});
            break;
        case 36:
            // The pairing code is set in the prologue only, so repeating this step sends the same
            // code again, each time with a new device key.
            send("POST", api + "/pairing/claim",
                 Json{{"code", ((choice & 0x04) ? QStringLiteral("ZZZZ-0000") : m_pairingCode).toStdString()},
                      {"device", freshEnroll()}});
            break;
        case 37: {
            // An anonymous caller borrows vera's id and key for the signature, but the request
            // itself still goes out without a token.
            Device &device = caller ? *caller : m_vera;
            // Fetched through call() and not send(), so the overrides reach only the session
            // request and not the challenge.
            const QString challenge =
                qstr(call("POST", api + "/device/challenge", nullptr, Json::object()).body.value_or(Json()),
                     "challenge");
            const Answer session =
                send("POST", api + "/device/session",
                     Json{{"deviceId", device.id.toStdString()},
                          {"challenge", challenge.toStdString()},
                          {"signature",
                           device.key.sign(signing::sessionMessage(device.id, challenge)).toStdString()}});
            // The new token goes to the device that signed, and its following requests use it.
            if (session.status == 200 && session.body)
                adopt(device, *session.body);
            break;
        }
        // The square gives fine steps at the low end and long ones at the top. In milliseconds, 1
        // is 3 seconds, 10 is 5 minutes and 255 is about 54 hours; 0 leaves the clock where it is.
        case 38:
            // Time passes: up to a little over two days, in steps that cross every expiry.
            m_service.advanceClock(qint64(choice) * qint64(choice) * 3000);
            break;
        // Only operation 39 lands here. These requests go through control(), so the caller, peer
        // and proof bits have no effect, and choice % 6 picks the action.
        default: {
            // The control surface playing other people.
            switch (choice % 6) {
            case 0:
                control("POST", QStringLiteral("/accounts/vera/signin"),
                        merged(Json{{"clientName", "Browser"}}, overrides));
                break;
            case 1:
                // Takes the stored recovery id and verify code, so it answers the request that
                // step 23 created last, or the one from the prologue.
                control("POST", QStringLiteral("/recovery/%1/answer").arg(m_recoveryId),
                        merged(Json{{"helper", "boris"},
                                    {"decision", "approve"},
                                    {"code", m_verifyCode.toStdString()}},
                               overrides));
                break;
            case 2:
                control("POST", QStringLiteral("/signin/%1/decide").arg(m_signinId),
                        merged(Json{{"decision", "approve"}, {"number", m_signinNumber}}, overrides));
                break;
            case 3:
                control("POST", QStringLiteral("/accounts/vera/recovery"), overrides);
                break;
            case 4:
                control("POST", QStringLiteral("/contacts/accept"),
                        merged(Json{{"helper", "boris"}, {"code", m_inviteCode.toStdString()}}, overrides));
                break;
            default:
                control("POST", QStringLiteral("/devices/%1/revoke").arg(m_anna.id), overrides);
                break;
            }
            break;
        }
        }
    }

    // Members are built in this order: the random source and options come before the service that
    // is constructed from them, and before the keys drawn from the source. Destruction runs
    // backwards, so the router goes before the service its routes were given. Moving a device also
    // changes which random bytes its key gets.
    CountingRandom m_random;
    ServerOptions m_options;
    IdentityService m_service;
    Router m_router;
    Device m_vera;
    Device m_anna;
    Device m_boris;
    Device m_lena;
    Device m_joiner;
    Device m_lost;
    Device m_spare;
    QString m_recoveryKey;
    QString m_signinId;
    std::string m_signinSecret;
    int m_signinNumber = 0;
    QString m_webSigninId;
    int m_webNumber = 0;
    QString m_recoveryId;
    std::string m_recoverySecret;
    QString m_verifyCode;
    QString m_pairingCode;
    QString m_inviteCode;
    QString m_contactId;
    QString m_sessionId;
    QString m_passkeyId;
    QString m_aliasId;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A new session for each input restarts the random stream and the stored ids, so a failing
    // input does not depend on the inputs that ran before it.
    Session session;
    session.prologue();
    session.run(data, size);
    return 0;
}

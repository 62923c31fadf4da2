/*
 * Turns request bytes into a JSON object and reads typed members out of it. parseRequestBody()
 * throws on the first problem, because nothing can be read from a broken body. BodyReader instead
 * records problems in m_problems and returns a placeholder, so a handler reads all its members
 * first and must call check() before it uses any of them. A nested object gets its own reader with
 * a prefix, whose problems are brought back with merge().
 */
#include "BodyReader.h"

#include "ApiError.h"

namespace norvi::server {

namespace {
constexpr int MaxNesting = 32;

// Deeply nested input is refused before it is parsed: nothing the service reads is deeper.
bool nestingWithin(const QByteArray &text, int limit)
{
    // Brackets inside strings do not count, so strings are tracked along with their escapes: in
    // "a\"[" the escaped quote does not end the string and the bracket adds no depth.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 32, the 32nd open bracket still passes and the 33rd refuses the
            // text.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

const Json &emptyObject()
{
    // Static, because object() returns a reference that a nested reader goes on using after the
    // call.
    static const Json empty = Json::object();
    return empty;
}

bool hasControlCharacters(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}
} // namespace

Json parseRequestBody(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        return Json::object();
    if (!nestingWithin(bytes, MaxNesting))
        throw ApiError::validation("body", "nested too deeply");
    // The last argument turns exceptions off: bad input comes back as a discarded value, which the
    // next check turns into VALIDATION.
    Json body = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (body.is_discarded())
        throw ApiError::validation("body", "not valid JSON");
    if (!body.is_object())
        throw ApiError::validation("body", "must be a JSON object");
    return body;
}

// Only a reference to the body is kept, so the body must outlive the reader.
BodyReader::BodyReader(const Json &body, const char *prefix)
    : m_body(body)
    , m_prefix(prefix)
{}

// Returns nullptr for a missing key and a pointer to a JSON null for an explicit null. presence()
// depends on this difference.
const Json *BodyReader::member(const char *key) const
{
    if (!m_body.is_object())
        return nullptr;
    const auto it = m_body.find(key);
    return it == m_body.end() ? nullptr : &*it;
}

BodyReader::Presence BodyReader::presence(const char *key) const
{
    const Json *value = member(key);
    if (!value)
        return Presence::Absent;
    return value->is_null() ? Presence::Null : Presence::Value;
}

void BodyReader::fail(const char *key, const char *problem)
{
    // The entry starts as null and push_back() makes it an array, so several problems can gather
    // under one name.
    m_problems[m_prefix + key].push_back(problem);
}

QString BodyReader::text(const char *key, int maxLength, bool trim)
{
    const Json *value = member(key);
    if (!value || value->is_null()) {
        fail(key, "required");
        return {};
    }
    if (!value->is_string()) {
        fail(key, "must be a string");
        return {};
    }
    // Length and control characters are checked after trimming: a trailing newline is dropped when
    // trim is set and refused when it is not. The length counts UTF-16 units, so a character
    // outside the basic plane takes two.
    QString result = fromStd(value->get<std::string>());
    if (trim)
        result = result.trimmed();
    if (result.isEmpty()) {
        fail(key, "must not be empty");
        return {};
    }
    if (result.size() > maxLength) {
        fail(key, "too long");
        return {};
    }
    if (hasControlCharacters(result)) {
        fail(key, "must not contain control characters");
        return {};
    }
    return result;
}

std::optional<QString> BodyReader::optionalText(const char *key, int maxLength, bool trim)
{
    if (presence(key) != Presence::Value)
        return std::nullopt;
    QString result = text(key, maxLength, trim);
    // A null result means text() has already recorded a problem. A good text is never empty, so it
    // cannot be mistaken for one.
    if (result.isNull())
        return std::nullopt;
    return result;
}

QString BodyReader::oneOf(const char *key, std::initializer_list<const char *> allowed)
{
    const Json *value = member(key);
    if (!value || value->is_null()) {
        fail(key, "required");
        return {};
    }
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        for (const char *candidate : allowed) {
            if (text == candidate)
                return QString::fromLatin1(candidate);
        }
    }
    // Reached by a value of the wrong type as well as by a string outside the list.
    fail(key, "not an allowed value");
    return {};
}

std::optional<bool> BodyReader::optionalBool(const char *key)
{
    const Json *value = member(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean()) {
        fail(key, "must be a boolean");
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<qint64> BodyReader::optionalInteger(const char *key, qint64 min, qint64 max)
{
    const Json *value = member(key);
    if (!value || value->is_null())
        return std::nullopt;
    // A number written with a fraction, such as 5.0, is parsed as floating point and refused here.
    if (!value->is_number_integer()) {
        fail(key, "must be an integer");
        return std::nullopt;
    }
    // Unsigned values above the signed range would wrap; they are out of range anyway.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(max)) {
        fail(key, "out of range");
        return std::nullopt;
    }
    const qint64 number = value->get<qint64>();
    if (number < min || number > max) {
        fail(key, "out of range");
        return std::nullopt;
    }
    return number;
}

qint64 BodyReader::integer(const char *key, qint64 min, qint64 max)
{
    if (presence(key) != Presence::Value) {
        fail(key, "required");
        return 0;
    }
    // A recorded problem also yields 0, even when 0 lies outside the range, so the result means
    // nothing until check() has passed.
    return optionalInteger(key, min, max).value_or(0);
}

const Json &BodyReader::object(const char *key)
{
    const Json *value = member(key);
    if (!value || value->is_null()) {
        fail(key, "required");
        return emptyObject();
    }
    if (!value->is_object()) {
        fail(key, "must be an object");
        return emptyObject();
    }
    return *value;
}

// The keys already carry the other reader's prefix and are taken as they are. Problems are
// appended one by one, so those already held under the same key stay.
void BodyReader::merge(const BodyReader &other)
{
    for (const auto &[key, problems] : other.m_problems.items()) {
        for (const Json &problem : problems)
            m_problems[key].push_back(problem);
    }
}

void BodyReader::check() const
{
    if (!m_problems.empty())
        throw ApiError::validation(m_problems);
}

} // namespace norvi::server

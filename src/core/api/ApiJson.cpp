/*
 * Turns the members of a JSON object into checked Qt values. The constructor insists on an object;
 * the readers then look members up through find, which treats null as absent, and several add a
 * type check through require. Optional readers test for presence first and leave the rest to their
 * required counterparts. The reader keeps only a reference to the JSON and the record name's
 * pointer, so both must outlive it.
 */
#include "ApiJson.h"

#include <QRegularExpression>

#include <limits>

namespace norvi {

namespace {

using Json = nlohmann::ordered_json;

// value must hold a string already: get_ref throws the library's own type error otherwise, not a
// FormatError, so callers check the type first.
QString fromJsonText(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

} // namespace

std::optional<QDateTime> parseDateTime(QStringView text)
{
    // Anchored on the whole text: "$" alone would also match before a final newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2}))"
                       R"((?::([0-9]{2})(?:[.,]([0-9]+))?)?([Zz]|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)")));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return m.capturedView(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    int millis = 0;
    // Padding on the right keeps the place value: ".5" becomes "500", 500 ms, while ".123456" is
    // cut to 123.
    if (m.hasCaptured(7)) // fraction digits beyond milliseconds are dropped
        millis = m.capturedView(7).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(number(4), number(5), m.hasCaptured(6) ? number(6) : 0, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    // Date-times are stored as UTC text with a four-digit year (a recovery in progress keeps its
    // expiry so across a restart); an instant outside years 1 to 9999 could be read but never
    // written back, so it is refused here.
    const auto storable = [](const QDateTime &when) {
        // The year is taken in UTC because the offset can move it: 0001-01-01T00:30+01:00 falls
        // before year 1 and is refused.
        const int year = when.toUTC().date().year();
        return when.isValid() && year >= 1 && year <= 9999;
    };
    if (!m.hasCaptured(8)) {
        const QDateTime local(date, time, Qt::LocalTime);
        return storable(local) ? std::optional(local) : std::nullopt;
    }
    int offset = 0;
    // Group 9 is the sign, so "Z" captures group 8 alone and keeps offset 0.
    if (m.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = m.hasCaptured(11) ? number(11) : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "-05:30" gives (5 * 3600 + 30 * 60) * -1 = -19800 seconds.
        offset = (hours * 3600 + minutes * 60) * (m.capturedView(9) == u'-' ? -1 : 1);
    }
    const QDateTime zoned(date, time, Qt::OffsetFromUTC, offset);
    if (!storable(zoned))
        return std::nullopt;
    return zoned.toLocalTime();
}

JsonReader::JsonReader(const Json &json, const char *record)
    : m_json(json)
    , m_record(record)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected an object").arg(QLatin1String(record)));
}

QString JsonReader::location(const char *key) const
{
    return QLatin1String(m_record) + QLatin1Char('.') + QLatin1String(key);
}

void JsonReader::fail(const char *key, const char *expected) const
{
    throw FormatError(location(key) + QStringLiteral(": expected ") + QLatin1String(expected));
}

const Json *JsonReader::find(const char *key) const
{
    const auto it = m_json.find(key);
    if (it == m_json.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &JsonReader::require(const char *key, bool (Json::*check)() const noexcept,
                                const char *expected) const
{
    // find gives nullptr for null too, so a required member set to null fails like an absent one.
    const Json *value = find(key);
    if (!value || !(value->*check)())
        fail(key, expected);
    return *value;
}

QString JsonReader::string(const char *key) const
{
    return fromJsonText(require(key, &Json::is_string, "a string"));
}

std::optional<QString> JsonReader::optionalString(const char *key) const
{
    if (!find(key))
        return std::nullopt;
    // A member that is present but of the wrong type still throws, inside string.
    return string(key);
}

int JsonReader::toInteger(const Json &value, const QString &what)
{
    if (!value.is_number_integer())
        throw FormatError(what + QStringLiteral(": expected an integer"));
    // Unsigned JSON integers above int64's range are stored apart; both must fit an int.
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                          : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    // Read as int64, 18446744073709551615 would turn into -1 and seem to fit, hence the separate
    // unsigned test; past this check the cast loses nothing.
    if (!fits)
        throw FormatError(what + QStringLiteral(": integer out of range"));
    return static_cast<int>(value.get<std::int64_t>());
}

int JsonReader::integer(const char *key) const
{
    const Json *value = find(key);
    if (!value)
        fail(key, "an integer");
    return toInteger(*value, location(key));
}

bool JsonReader::boolean(const char *key) const
{
    return require(key, &Json::is_boolean, "a boolean").get<bool>();
}

QDateTime JsonReader::dateTime(const char *key) const
{
    const std::optional<QDateTime> value = parseDateTime(string(key));
    // An absent or non-string member has already thrown "expected a string" above; this failure
    // means a text that did not parse.
    if (!value)
        fail(key, "a date-time");
    return *value;
}

std::optional<QDateTime> JsonReader::optionalDateTime(const char *key) const
{
    if (!find(key))
        return std::nullopt;
    return dateTime(key);
}

const Json &JsonReader::array(const char *key) const
{
    // The reference points into the JSON given to the constructor and is valid only as long as
    // that lives.
    return require(key, &Json::is_array, "an array");
}

const Json &JsonReader::object(const char *key) const
{
    return require(key, &Json::is_object, "an object");
}

QList<std::pair<QString, QString>> JsonReader::stringMap(const char *key) const
{
    QList<std::pair<QString, QString>> result;
    const Json *value = find(key);
    if (!value)
        return result;
    if (!value->is_object())
        fail(key, "an object");
    for (const auto &[name, member] : value->items()) {
        QString text;
        // Strings bypass dump, which would add quotes and escapes; for the rest, replace swaps
        // invalid UTF-8 for U+FFFD where the default handler would throw.
        if (member.is_string())
            text = fromJsonText(member);
        else
            text = QString::fromStdString(member.dump(-1, ' ', false, Json::error_handler_t::replace));
        result.append({QString::fromStdString(name), text});
    }
    return result;
}

} // namespace norvi

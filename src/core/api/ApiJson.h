#pragma once

#include "api/ApiEnums.h"
#include "api/FormatError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvi {

// An ISO 8601 date-time (2025-03-07T09:05:41Z, fractions and a zone offset optional) in local
// time; a text without a zone is local already. None when the text is not such a date-time.
std::optional<QDateTime> parseDateTime(QStringView text);

// A member read as an enumeration: the matching value, else the fallback (for a text that names
// no value, a number, null or an absent member). Never fails.
template <typename E> E enumOf(const nlohmann::ordered_json &member, E fallback)
{
    if (!member.is_string())
        return fallback;
    const auto &text = member.get_ref<const std::string &>();
    return enumFromText<E>(QString::fromStdString(text)).value_or(fallback);
}

// Reads the members of one record of the service. A required member that is absent or of the
// wrong type throws FormatError naming the record and the member, never the value, so that no
// token or key read from an answer can reach an error text. Optional members read absent and
// null alike as none.
class JsonReader
{
public:
    using Json = nlohmann::ordered_json;

    // Throws FormatError when json is not an object.
    JsonReader(const Json &json, const char *record);

    QString string(const char *key) const;
    std::optional<QString> optionalString(const char *key) const;
    // A JSON integer within int's range; 1.0 has a fraction and does not count.
    int integer(const char *key) const;
    bool boolean(const char *key) const;
    QDateTime dateTime(const char *key) const;
    std::optional<QDateTime> optionalDateTime(const char *key) const;
    const Json &array(const char *key) const;
    const Json &object(const char *key) const;
    // Absent or null: the empty map. Values become text: strings as they are, numbers in
    // decimal, booleans and null as words, arrays and objects as compact JSON.
    QList<std::pair<QString, QString>> stringMap(const char *key) const;

    // A nested record, parsed by T::fromJson.
    template <typename T> T record(const char *key) const
    {
        const Json &value = object(key);
        return nested(key, [&] { return T::fromJson(value); });
    }
    template <typename T> std::optional<T> optionalRecord(const char *key) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        return record<T>(key);
    }

    // Absent or null: the empty list. Otherwise an array of objects, each parsed by T::fromJson.
    template <typename T> QList<T> list(const char *key) const
    {
        QList<T> result;
        const Json *value = find(key);
        if (!value)
            return result;
        if (!value->is_array())
            fail(key, "a list");
        result.reserve(qsizetype(value->size()));
        for (const Json &element : *value) {
            if (!element.is_object())
                fail(key, "a list of objects");
            result.append(nested(key, [&] { return T::fromJson(element); }));
        }
        return result;
    }

    template <typename E> E enumeration(const char *key, E fallback) const
    {
        const Json *value = find(key);
        return value ? enumOf(*value, fallback) : fallback;
    }
    // Absent or null: none; a text that names no value (or another type): the fallback.
    template <typename E> std::optional<E> optionalEnumeration(const char *key, E fallback) const
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        return enumOf(*value, fallback);
    }

    [[noreturn]] void fail(const char *key, const char *expected) const;

    // The integer held by value; throws FormatError naming what otherwise.
    static int toInteger(const Json &value, const QString &what);

private:
    // Null and absent alike give nullptr.
    const Json *find(const char *key) const;
    const Json &require(const char *key, bool (Json::*check)() const noexcept, const char *expected) const;

    // Runs parse, prefixing a failure inside a nested record with this record's member.
    template <typename F> auto nested(const char *key, F parse) const
    {
        try {
            return parse();
        } catch (const FormatError &error) {
            throw FormatError(location(key) + QStringLiteral(" > ") + QString::fromUtf8(error.what()));
        }
    }
    QString location(const char *key) const;

    const Json &m_json;
    const char *m_record;
};

} // namespace norvi

#pragma once

#include "Json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvi::server {

// The bytes of a request body as the handlers get them: an object, the empty one when the body is
// blank. Throws VALIDATION when the bytes are not JSON, not an object or nested too deeply.
Json parseRequestBody(const QByteArray &bytes);

// Reads the members of a request body and collects every problem, so one VALIDATION answer
// names all the fields that are wrong. Call check() once all members are read.
class BodyReader
{
public:
    enum class Presence
    {
        Absent,
        Null,
        Value
    };

    // prefix is put before every member name in the details ("device." for a nested object).
    explicit BodyReader(const Json &body, const char *prefix = "");

    // A required text of 1 to maxLength characters (after trimming when trim is set).
    QString text(const char *key, int maxLength, bool trim = true);
    // Absent or null reads as none; otherwise as text().
    std::optional<QString> optionalText(const char *key, int maxLength, bool trim = true);
    // A required text that must be one of the allowed values.
    QString oneOf(const char *key, std::initializer_list<const char *> allowed);
    std::optional<bool> optionalBool(const char *key);
    std::optional<qint64> optionalInteger(const char *key, qint64 min, qint64 max);
    qint64 integer(const char *key, qint64 min, qint64 max);
    // A required object; an empty object when it is missing (the problem is recorded).
    const Json &object(const char *key);
    Presence presence(const char *key) const;

    void fail(const char *key, const char *problem);
    bool failed() const { return !m_problems.empty(); }
    // Throws VALIDATION with the collected details when anything was wrong.
    void check() const;
    // Takes over the problems of a reader of a nested object.
    void merge(const BodyReader &other);

private:
    const Json *member(const char *key) const;

    const Json &m_body;
    std::string m_prefix;
    Json m_problems = Json::object();
};

} // namespace norvi::server

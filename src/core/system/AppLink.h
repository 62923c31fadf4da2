#pragma once

#include <QString>

#include <optional>

namespace norvi {

// A link the program was opened with ("norviid://pair?code=ABCD-EFGH"). Any web page can open
// such a link, so it is read strictly and only ever fills something in: nothing it carries is
// acted on without the user.
struct AppLink
{
    enum class Kind
    {
        // Add this computer to an account with the pairing code of the web account.
        Pair
    };

    // Why a link was not taken; logged instead of the link, which holds a one-time code.
    enum class Rejection
    {
        NotALink,
        TooLong,
        WrongScheme,
        UnknownAction,
        Malformed,
        NoCode,
        BadCode
    };

    static constexpr qsizetype maxLength = 512;
    static constexpr qsizetype maxCodeLength = 32;

    Kind kind = Kind::Pair;
    // Letters (upper case), digits and dashes, as the link carried them; the pairing page checks
    // the code's form itself.
    QString code;

    // The link, or why it is refused.
    struct Parsed;
    static Parsed parse(const QString &text);
    // A command-line argument that is meant as a link (it has the program's scheme), even if
    // it turns out malformed.
    static bool hasScheme(const QString &text);
    static const char *describe(Rejection rejection);

    friend bool operator==(const AppLink &, const AppLink &) = default;
};

struct AppLink::Parsed
{
    std::optional<AppLink> link;
    Rejection rejection = Rejection::NotALink;
};

} // namespace norvi

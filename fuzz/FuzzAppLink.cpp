// Links the program is opened with (any web page can open one). A link that is taken has the
// program's scheme and a code of letters, digits and dashes within the length limit; a refused one
// has a reason that reads as text.
#include "FuzzSupport.h"

#include "system/AppLink.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(norvi::fuzz::bytes(data, size));
    const norvi::AppLink::Parsed parsed = norvi::AppLink::parse(text);
    if (!parsed.link) {
        const char *reason = norvi::AppLink::describe(parsed.rejection);
        if (!reason || !*reason)
            norvi::fuzz::fail("a refused link has no reason");
        return 0;
    }
    if (!norvi::AppLink::hasScheme(text))
        norvi::fuzz::fail("a link without the program's scheme was taken");
    const QString &code = parsed.link->code;
    if (code.isEmpty() || code.size() > norvi::AppLink::maxCodeLength)
        norvi::fuzz::fail("a taken link has no code or one that is too long");
    for (QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == '-'))
            norvi::fuzz::fail("a taken link's code has a character outside letters, digits and dashes");
    }
    return 0;
}

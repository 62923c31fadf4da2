// Recovery keys typed or pasted by people. The key field shows group(normalize(text)) after every
// edit, so that form has to be a fixed point: otherwise each edit would set off another one.
#include "FuzzSupport.h"

#include "recoverykey/RecoveryKeyText.h"

namespace {

bool isKeyCharacter(QChar c)
{
    const bool digit = c >= u'0' && c <= u'9';
    const bool letter = c >= u'A' && c <= u'Z' && c != u'O' && c != u'I' && c != u'L';
    return digit || letter;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace norvi;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));

    const QString key = normalizeRecoveryKey(text);
    if (key.size() > kRecoveryKeyLength)
        fuzz::fail("a normalised key is longer than a key");
    for (QChar c : key) {
        if (!isKeyCharacter(c))
            fuzz::fail("a normalised key holds a character no key has");
    }
    if (normalizeRecoveryKey(key) != key)
        fuzz::fail("normalising is not idempotent");
    const QString grouped = groupRecoveryKey(key);
    if (normalizeRecoveryKey(grouped) != key || groupRecoveryKey(normalizeRecoveryKey(grouped)) != grouped)
        fuzz::fail("the grouped form of a key is not a fixed point of the key field");
    if (!key.isEmpty() && !recoveryKeyConfirmed(text, last4(text)))
        fuzz::fail("the last four characters of a key do not confirm it");
    if (key.isEmpty() && recoveryKeyConfirmed(text, text))
        fuzz::fail("a text with no key characters confirms itself");
    return 0;
}

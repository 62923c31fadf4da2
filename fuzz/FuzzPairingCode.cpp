// Pairing codes as the user types or pastes them, and the code field's formatter. A normalised
// code is at most 8 characters of the code alphabet and stays as it is when normalised again; a
// code read from a pasted text is a whole valid code; the formatter keeps its caret and selection
// inside the text and never holds more than a formatted code. The input is the pasted text; split
// at its first NUL it is also the field's value before (as the formatter left it) and after an
// edit.
#include "FuzzSupport.h"

#include "pairing/PairingCode.h"

namespace {

bool inAlphabet(const QString &code)
{
    for (QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    norvi::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = norvi::fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(input);

    const QString normalized = norvi::normalizePairingCode(text);
    if (normalized.size() > norvi::kPairingCodeLength || !inAlphabet(normalized))
        norvi::fuzz::fail("a normalised code is longer than a code or leaves the alphabet");
    if (norvi::normalizePairingCode(normalized) != normalized)
        norvi::fuzz::fail("normalising a normalised code changes it");
    if (norvi::normalizePairingCode(norvi::formatPairingCode(normalized)) != normalized)
        norvi::fuzz::fail("a formatted code does not normalise back");

    if (const std::optional<QString> code = norvi::parsePairingCode(text)) {
        if (!norvi::pairingCodeRe().match(*code).hasMatch())
            norvi::fuzz::fail("a code read from a pasted text is not a whole code");
    }

    const qsizetype split = input.indexOf('\0');
    // The field only ever holds what the formatter made of earlier edits.
    const QString before = norvi::formatPairingCode(
        norvi::normalizePairingCode(QString::fromUtf8(split < 0 ? QByteArray() : input.left(split))));
    const QString edited = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));
    const int caret = int(edited.size() == 0 ? 0 : (size % std::size_t(edited.size() + 1)));
    const norvi::EditingValue result =
        norvi::pairingFormatter()(norvi::EditingValue{before, int(before.size()), int(before.size())},
                                  norvi::EditingValue{edited, caret, caret});
    if (result.selectionStart < 0 || result.selectionEnd < result.selectionStart ||
        result.selectionEnd > result.text.size())
        norvi::fuzz::fail("the formatter's selection leaves the text");
    if (result.text.size() > norvi::kPairingCodeLength + 1)
        norvi::fuzz::fail("the formatted field holds more than a code");
    return 0;
}

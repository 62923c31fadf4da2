/*
 * Builds edit filters as closures that keep no state between edits, and runs them in a chain. A
 * filter that changes the text also pulls the selection back inside it, so the next one gets valid
 * positions.
 */
#include "InputFormatters.h"

#include <algorithm>

namespace norvi {

namespace {

int clampTo(int position, qsizetype size)
{
    return std::clamp(position, 0, int(size));
}

EditingValue clamped(EditingValue value)
{
    value.selectionStart = clampTo(value.selectionStart, value.text.size());
    value.selectionEnd = clampTo(value.selectionEnd, value.text.size());
    return value;
}

} // namespace

InputFormatter allowOnly(const QRegularExpression &charClass)
{
    // Anchoring makes the pattern cover the whole character; unanchored, "[a-z]*" would accept "5"
    // through an empty match. The options are passed on because the pattern text does not carry
    // them.
    const QRegularExpression one(QRegularExpression::anchoredPattern(charClass.pattern()),
                                 charClass.patternOptions());
    return [one](const EditingValue &, const EditingValue &edited) {
        EditingValue out;
        out.selectionStart = edited.selectionStart;
        out.selectionEnd = edited.selectionEnd;
        for (qsizetype i = 0; i < edited.text.size(); ++i) {
            // A character outside the basic plane is two code units and never one allowed
            // character; both halves are dropped.
            if (one.match(QString(edited.text.at(i))).hasMatch()) {
                out.text.append(edited.text.at(i));
                continue;
            }
            // Both tests use positions in the edited text, as i does. With "[a-z]", "a b" and the
            // caret at 3, the space at index 1 moves the caret to 2 in "ab".
            if (i < edited.selectionStart)
                --out.selectionStart;
            if (i < edited.selectionEnd)
                --out.selectionEnd;
        }
        return clamped(out);
    };
}

InputFormatter lengthLimit(int maxLength)
{
    return [maxLength](const EditingValue &before, const EditingValue &edited) {
        if (maxLength < 0 || edited.text.size() <= maxLength)
            return edited;
        if (before.text.size() == maxLength) {
            // The caret goes back to where the refused text would have been inserted.
            EditingValue out = before;
            // With a limit of 3, typing "x" after the "a" of "abc" gives "axbc" with the caret at
            // 2; one character was inserted, so the caret returns to 1.
            const int inserted = int(edited.text.size() - before.text.size());
            out.selectionStart = out.selectionEnd = edited.selectionEnd - inserted;
            return clamped(out);
        }
        EditingValue out = edited;
        // With a limit of 3, pasting "cde" after "ab" keeps "abc", and the caret moves from 5 to
        // 3.
        out.text.truncate(maxLength);
        return clamped(out);
    };
}

InputFormatter lowercaseFormatter()
{
    return [](const EditingValue &, const EditingValue &edited) {
        EditingValue out = edited;
        out.text = edited.text.toLower();
        return clamped(out);
    };
}

EditingValue applyFormatters(const std::vector<InputFormatter> &formatters, const EditingValue &before,
                             EditingValue edited)
{
    // Each filter sees the same before value, so the length limit compares with the text held
    // before the edit.
    for (const InputFormatter &formatter : formatters)
        edited = formatter(before, edited);
    return edited;
}

} // namespace norvi

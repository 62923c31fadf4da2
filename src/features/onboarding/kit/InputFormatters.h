#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <vector>

namespace norvi {

// The text of an input with its selection (start == end: a caret).
struct EditingValue
{
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;

    bool operator==(const EditingValue &) const = default;
};

// Turns the value an edit produced into the value the input keeps, knowing the value before the
// edit. Formatters run one after another, each on the previous one's result.
using InputFormatter = std::function<EditingValue(const EditingValue &before, const EditingValue &edited)>;

// Keeps only the characters that match charClass (one character each, e.g. "[a-z]"); the
// selection moves left by the characters dropped before it.
InputFormatter allowOnly(const QRegularExpression &charClass);

// At most maxLength characters. An edit that would go beyond the limit while the input is already
// full is refused (the value before stays); otherwise the text is cut at the limit.
InputFormatter lengthLimit(int maxLength);

// Replaces the whole text by its lower-case form and leaves the selection as it was.
InputFormatter lowercaseFormatter();

EditingValue applyFormatters(const std::vector<InputFormatter> &formatters, const EditingValue &before,
                             EditingValue edited);

} // namespace norvi

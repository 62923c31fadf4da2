#include "PairingCode.h"

#include <QUrl>
#include <QUrlQuery>

namespace norvi {

namespace {

// Longer than any code or link worth reading: a clipboard holding a document is not a code.
constexpr int kMaxPastedLength = 2048;

bool isCodeChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// A text that names a scheme ("norviid:", "https:") is read as a link, never as a typed code.
bool looksLikeLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && text.contains(u':');
}

// What an edit put into the text: the part of `after` between what it shares with `before` at
// the start and at the end.
QString insertedText(const QString &before, const QString &after)
{
    int start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    int end = 0;
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return after.mid(start, after.size() - start - end);
}

EditingValue caretAtEnd(const QString &text)
{
    return EditingValue{text, int(text.size()), int(text.size())};
}

} // namespace

const QRegularExpression &pairingCodeRe()
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{8}$"));
    return re;
}

QString normalizePairingCode(const QString &text)
{
    // The order matters: lower-case o, i and l become their look-alike digits only after the
    // whole text is upper case.
    QString upper = text.toUpper();
    upper.replace(u'O', u'0');
    upper.replace(u'I', u'1');
    upper.replace(u'L', u'1');
    QString code;
    code.reserve(kPairingCodeLength);
    for (QChar c : std::as_const(upper)) {
        if (!isCodeChar(c))
            continue;
        code.append(c);
        if (code.size() == kPairingCodeLength)
            break;
    }
    return code;
}

std::optional<QString> parsePairingCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxPastedLength)
        return std::nullopt;

    QString candidate = trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        const QUrlQuery query(url);
        if (url.scheme() == QLatin1String("norviid")) {
            if (url.host() != QLatin1String("pair") || !query.hasQueryItem(QStringLiteral("code")))
                return std::nullopt;
            candidate = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        } else if (query.hasQueryItem(QStringLiteral("code"))) {
            candidate = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        } else if (!url.host().isEmpty()) {
            // A link to somewhere without a code: its letters ("https...") are no code.
            return std::nullopt;
        }
    }
    // A bare text is a code only when it looks like one: letters, digits, hyphens and spaces.
    // Anything else on the clipboard (a sentence, a path) would otherwise yield the letters of
    // its first words as a "code".
    static const QRegularExpression codeLike(QStringLiteral("^[0-9A-Za-z\\s-]+$"));
    if (candidate == trimmed && !codeLike.match(candidate).hasMatch())
        return std::nullopt;
    const QString code = normalizePairingCode(candidate);
    if (!pairingCodeRe().match(code).hasMatch())
        return std::nullopt;
    return code;
}

QString formatPairingCode(const QString &normalized)
{
    if (normalized.size() <= 4)
        return normalized;
    return normalized.left(4) + u'-' + normalized.mid(4);
}

InputFormatter pairingFormatter()
{
    return [](const EditingValue &before, const EditingValue &edited) -> EditingValue {
        const QString inserted = insertedText(before.text, edited.text);
        if (looksLikeLink(inserted)) {
            const std::optional<QString> code = parsePairingCode(inserted);
            return code ? caretAtEnd(formatPairingCode(*code)) : before;
        }
        const QString previous = normalizePairingCode(before.text);
        // Normalised without the cut, to tell a ninth character from a full code.
        QString whole = edited.text.toUpper();
        whole.replace(u'O', u'0').replace(u'I', u'1').replace(u'L', u'1');
        int count = 0;
        for (QChar c : std::as_const(whole))
            count += isCodeChar(c) ? 1 : 0;
        if (previous.size() == kPairingCodeLength && count > kPairingCodeLength)
            return caretAtEnd(formatPairingCode(previous));
        return caretAtEnd(formatPairingCode(normalizePairingCode(edited.text)));
    };
}

} // namespace norvi

/*
 * Derives an avatar's letters and colours from text. avatarColorIndex() hashes the seed, or the
 * name when the seed is empty, to 0 to 3, and avatarGradient() turns such an index into a colour
 * pair. Equal text gives equal results on every run.
 */
#include "Avatar.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <utility>

namespace norvi {

namespace {

// The leading grapheme clusters of text (an emoji or a letter with its combining marks is one).
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Text with fewer than count clusters is returned whole.
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

} // namespace

QString avatarInitials(const QString &name)
{
    // QChar::isSpace covers every Unicode space, the non-breaking ones included.
    QStringList words;
    QString word;
    for (const QChar c : name) {
        if (c.isSpace()) {
            if (!word.isEmpty()) {
                // The exchange also empties word, so runs of spaces add no empty entries.
                words.append(std::exchange(word, {}));
            }
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty()) {
        words.append(word);
    }
    if (words.isEmpty()) {
        return QStringLiteral("?");
    }
    if (words.size() == 1) {
        return firstGraphemes(words.first(), 2).toUpper();
    }
    // The first two words count, not the last: "Anna Maria Smith" gives "AM".
    return (firstGraphemes(words.at(0), 1) + firstGraphemes(words.at(1), 1)).toUpper();
}

quint32 stableHash(const QString &text)
{
    // 32-bit FNV-1a, which relies on unsigned wraparound. Lower-casing first lets names that
    // differ only in case share a colour.
    quint32 hash = 2166136261u;
    const QByteArray bytes = text.toLower().toUtf8();
    for (const char c : bytes) {
        // Without quint8, bytes above 127 would sign-extend into the upper bits where char is
        // signed.
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

int avatarColorIndex(const QString &name, const QString &seed)
{
    return int(stableHash(seed.isEmpty() ? name : seed) % 4);
}

QPair<QColor, QColor> avatarGradient(int index)
{
    static const QPair<QColor, QColor> pairs[4] = {
        {QColor(0xFFC21E4A), QColor(0xFF6B0A22)},
        {QColor(0xFFE0587E), QColor(0xFF7A1430)},
        {QColor(0xFF7A0E2E), QColor(0xFF2A0010)},
        {QColor(0xFFD42A5C), QColor(0xFF7A0E2E)},
    };
    // The remainder of a negative index is negative, so it is shifted: -1 gives 3, and 5 gives 1.
    return pairs[((index % 4) + 4) % 4];
}

} // namespace norvi

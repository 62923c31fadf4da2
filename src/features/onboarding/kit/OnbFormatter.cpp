/*
 * Ties a text input to the edit filters, reaching its signal, properties and select method by
 * name, so no C++ type of the input is needed. Each edit by the user leads to reformat, which
 * filters the new text against the value remembered from the last pass and writes back only what
 * differs.
 */
#include "OnbFormatter.h"

#include <QMetaMethod>

namespace norvi {

void OnbFormatter::setTarget(QObject *target)
{
    if (target == m_target)
        return;
    // Without this the former target would go on triggering reformat for the new one.
    QObject::disconnect(m_connection);
    m_target = target;
    if (target) {
        // textEdited comes only from the user, so setting the text here does not loop.
        const QMetaObject *meta = target->metaObject();
        const int signal = meta->indexOfSignal("textEdited()");
        // An object without this signal is still accepted as target, but its edits are never
        // filtered.
        if (signal >= 0) {
            m_connection = QObject::connect(target, meta->method(signal), this,
                                            metaObject()->method(metaObject()->indexOfSlot("reformat()")));
        }
        // Text already in the input is remembered, not filtered, so the first edit has a correct
        // before value.
        m_last = current();
    }
    Q_EMIT targetChanged();
}

void OnbFormatter::setAllowed(const QString &allowed)
{
    if (allowed == m_allowed)
        return;
    m_allowed = allowed;
    Q_EMIT formatChanged();
}

void OnbFormatter::setMaxLength(int maxLength)
{
    if (maxLength == m_maxLength)
        return;
    m_maxLength = maxLength;
    Q_EMIT formatChanged();
}

void OnbFormatter::setLowercase(bool lowercase)
{
    if (lowercase == m_lowercase)
        return;
    m_lowercase = lowercase;
    Q_EMIT formatChanged();
}

std::vector<InputFormatter> OnbFormatter::formatters() const
{
    std::vector<InputFormatter> list;
    // Filtering comes before the limit so that dropped characters do not use up its room. The list
    // is built anew on each pass, so a changed setting takes effect with the next edit.
    if (!m_allowed.isEmpty())
        list.push_back(allowOnly(QRegularExpression(m_allowed)));
    if (m_maxLength >= 0)
        list.push_back(lengthLimit(m_maxLength));
    if (m_lowercase)
        list.push_back(lowercaseFormatter());
    return list;
}

EditingValue OnbFormatter::current() const
{
    EditingValue value;
    if (m_target) {
        value.text = m_target->property("text").toString();
        // After an edit nothing is selected, and while the edit is being reported the input's
        // selection still describes the text before it; only the caret is current.
        value.selectionStart = value.selectionEnd = m_target->property("cursorPosition").toInt();
    }
    return value;
}

void OnbFormatter::reformat()
{
    if (!m_target)
        return;
    const EditingValue edited = current();
    const EditingValue formatted = applyFormatters(formatters(), m_last, edited);
    if (formatted != edited) {
        // The text is written before the caret, because the new position refers to the new text.
        if (formatted.text != edited.text)
            m_target->setProperty("text", formatted.text);
        // current() reports a caret and the built-in filters keep it one, so a range can come only
        // from an overridden formatters().
        if (formatted.selectionStart == formatted.selectionEnd) {
            m_target->setProperty("cursorPosition", formatted.selectionEnd);
        } else {
            QMetaObject::invokeMethod(m_target, "select", Q_ARG(int, formatted.selectionStart),
                                      Q_ARG(int, formatted.selectionEnd));
        }
    }
    m_last = formatted;
}

} // namespace norvi

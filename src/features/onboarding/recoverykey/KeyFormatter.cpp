#include "KeyFormatter.h"

#include "RecoveryKeyText.h"

#include <QMetaMethod>

namespace norvi {

QString KeyFormatter::format(const QString &text)
{
    return groupRecoveryKey(normalizeRecoveryKey(text));
}

void KeyFormatter::setTarget(QObject *target)
{
    if (target == m_target) {
        return;
    }
    QObject::disconnect(m_connection);
    m_target = target;
    if (target) {
        // textEdited comes only from the user, so setting the text here does not loop; an input
        // without it falls back to textChanged, where the second pass finds nothing to change.
        const QMetaObject *meta = target->metaObject();
        int signal = meta->indexOfSignal("textEdited()");
        if (signal < 0) {
            signal = meta->indexOfSignal("textChanged()");
        }
        if (signal >= 0) {
            m_connection = QObject::connect(target, meta->method(signal), this,
                                            metaObject()->method(metaObject()->indexOfSlot("reformat()")));
        }
    }
    Q_EMIT targetChanged();
}

void KeyFormatter::reformat()
{
    if (!m_target) {
        return;
    }
    const QString text = m_target->property("text").toString();
    const QString formatted = format(text);
    if (formatted != text) {
        m_target->setProperty("text", formatted);
    }
    m_target->setProperty("cursorPosition", int(formatted.size()));
}

} // namespace norvi

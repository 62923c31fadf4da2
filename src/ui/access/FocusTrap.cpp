#include "FocusTrap.h"

#include <QKeyEvent>
#include <QSet>

namespace norvi {

namespace {

// The chain is walked item by item; a window never holds this many controls, and a chain that
// loops without reaching the scope ends here instead of forever.
constexpr int kMaxSteps = 5000;

} // namespace

FocusTrap::FocusTrap(QObject *parent)
    : QObject(parent)
{}

FocusTrap::~FocusTrap()
{
    watchWindow(nullptr);
}

void FocusTrap::setScope(QQuickItem *scope)
{
    if (m_scope == scope) {
        return;
    }
    if (m_scope) {
        disconnect(m_scope, nullptr, this, nullptr);
    }
    m_scope = scope;
    if (m_scope) {
        connect(m_scope, &QQuickItem::windowChanged, this, &FocusTrap::watchWindow);
    }
    watchWindow(m_scope ? m_scope->window() : nullptr);
    Q_EMIT scopeChanged();
}

void FocusTrap::setActive(bool active)
{
    if (m_active == active) {
        return;
    }
    m_active = active;
    Q_EMIT activeChanged();
}

void FocusTrap::watchWindow(QQuickWindow *window)
{
    if (m_window == window) {
        return;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

bool FocusTrap::holds(QQuickItem *item) const
{
    return item && m_scope && item != m_scope && m_scope->isAncestorOf(item);
}

bool FocusTrap::moveFocus(bool forward)
{
    if (!m_scope || !m_window) {
        return false;
    }
    QQuickItem *next = m_window->activeFocusItem();
    if (!holds(next)) {
        // From the scope itself the chain enters it at its first control going forward; going
        // back it runs round the window and enters at its last.
        next = m_scope;
    }
    QSet<QQuickItem *> seen;
    for (int step = 0; step < kMaxSteps; ++step) {
        next = next->nextItemInFocusChain(forward);
        if (!next || seen.contains(next)) {
            return false;
        }
        seen.insert(next);
        if (holds(next)) {
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool FocusTrap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_active || !m_scope || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Ctrl+Tab and Alt+Tab are not focus moves; Qt Quick leaves them alone as well.
    if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        return QObject::eventFilter(watched, event);
    }
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    moveFocus(forward);
    // Taken even when there is nowhere to go: the window would move the focus out otherwise.
    return true;
}

} // namespace norvi

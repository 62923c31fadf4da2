/*
 * Puts a secret on the clipboard and remembers its SHA-256 digest, which wipe() later compares
 * with the digest of whatever the clipboard holds then. The timer, the destructor and, for the
 * system() instance, the end of the application all lead to wipe(). A non-empty digest means a
 * secret is being watched.
 */
#include "ClipboardWiper.h"

#include "QtSecretClipboard.h"
#include "time/Clock.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <utility>

namespace norvi {

namespace {

QByteArray digestOf(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

ClipboardWiper::ClipboardWiper(SecretClipboard &clipboard, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_timer(clock.createTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &ClipboardWiper::wipe);
}

ClipboardWiper::~ClipboardWiper()
{
    wipe();
}

ClipboardWiper &ClipboardWiper::system()
{
    static QtSecretClipboard clipboard;
    // This instance is not deleted here, so its exit-time wipe comes from aboutToQuit and not from
    // the destructor.
    static ClipboardWiper *wiper = [] {
        auto *made = new ClipboardWiper(clipboard, Clock::system());
        // While the clipboard is still there; after the application has gone it cannot be reached.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, &ClipboardWiper::wipe);
        return made;
    }();
    return *wiper;
}

void ClipboardWiper::copy(const QString &secret, std::chrono::milliseconds keep)
{
    m_clipboard.setText(secret);
    m_digest = digestOf(secret);
    m_timer->start(keep);
}

void ClipboardWiper::wipe()
{
    m_timer->stop();
    if (m_digest.isEmpty())
        return;
    // The digest is emptied before the clipboard is touched, so a wipe() arriving during clear()
    // returns at the check above.
    const QByteArray digest = std::exchange(m_digest, QByteArray());
    if (digestOf(m_clipboard.text()) == digest)
        m_clipboard.clear();
}

} // namespace norvi

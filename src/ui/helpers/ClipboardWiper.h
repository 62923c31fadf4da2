#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace norvi {

class Clock;
class ClockTimer;
class SecretClipboard;

// Puts a secret (a recovery key, an invitation code or link) on the clipboard and takes it off
// again after a while, and when the program ends, but only while the clipboard still holds it:
// whatever the user copied since stays. Only a hash of the secret is kept meanwhile.
class ClipboardWiper : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds RecoveryKeyTime{60};
    static constexpr std::chrono::minutes InvitationTime{5};

    ClipboardWiper(SecretClipboard &clipboard, Clock &clock, QObject *parent = nullptr);
    // Takes the secret off if the clipboard still holds it.
    ~ClipboardWiper() override;

    // The process's one wiper, over the system clipboard and clock; it also wipes as the
    // application is about to quit.
    static ClipboardWiper &system();

    // Replaces an earlier secret's wait: only the last secret is watched.
    void copy(const QString &secret, std::chrono::milliseconds keep);
    // Takes the secret off now if the clipboard still holds it.
    void wipe();
    bool watching() const { return !m_digest.isEmpty(); }

private:
    SecretClipboard &m_clipboard;
    ClockTimer *m_timer;
    QByteArray m_digest;
};

} // namespace norvi

#pragma once

#include "state/RecoveryFlow.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class Clock;
class ClockTimer;

// What a contact recovery shows while it runs: which view its flow calls for, the check code as
// it is shown and as it is read out, the confirmations and, during the protective wait, the time
// left. Rebuilt on every change of the flow; the time left is renewed once a second on the clock.
class RecoveryProgressModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the contact recovery page makes it")
    Q_PROPERTY(norvi::RecoveryProgressModel::View view READ view NOTIFY changed)
    // The check code with a space in the middle when it has six characters.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // Its characters one by one, as a screen reader should say them.
    Q_PROPERTY(QString spokenCode READ spokenCode NOTIFY changed)
    Q_PROPERTY(int approvals READ approvals NOTIFY changed)
    Q_PROPERTY(int needed READ needed NOTIFY changed)
    // approvals / needed within 0..1; 0 when none are needed.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString confirmedText READ confirmedText NOTIFY changed)
    // The header of the progress view, and the line under the bar while confirmations are collected.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString howText READ howText NOTIFY changed)
    // The title and text of an end view; empty in the progress views.
    Q_PROPERTY(QString endTitle READ endTitle NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    // Until sign-in opens, during the wait: "Sign-in opens in 23:59:59".
    Q_PROPERTY(QString leftText READ leftText NOTIFY tick)

public:
    // In the order the flow is looked at: its error first, then the final states, then the wait.
    enum class View
    {
        Collecting,
        Waiting,
        // Ready or completed: this device is being added.
        Approved,
        Interrupted,
        Cancelled,
        Expired
    };
    Q_ENUM(View)

    explicit RecoveryProgressModel(Clock &clock, QObject *parent = nullptr);
    ~RecoveryProgressModel() override;

    RecoveryFlow *flow() const { return m_flow; }
    void setFlow(RecoveryFlow *flow);

    View view() const;
    QString code() const;
    QString spokenCode() const;
    int approvals() const;
    int needed() const;
    double fraction() const;
    QString confirmedText() const;
    QString title() const;
    QString subtitle() const;
    QString howText() const;
    QString endTitle() const;
    QString endText() const;
    QString leftText() const;

    // A code of six characters as "123 456"; any other as it is.
    static QString spaced(const QString &code);
    // "1 2 3 4 5 6".
    static QString spoken(const QString &code);

Q_SIGNALS:
    void changed();
    void tick();

private:
    void onFlowChanged();

    Clock &m_clock;
    ClockTimer *m_ticker;
    QPointer<RecoveryFlow> m_flow;
    QMetaObject::Connection m_connection;
};

} // namespace norvi

#pragma once

#include "helpers/RecordListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class IdSession;

// What the overview has to say about this computer and the account beyond the loaded data: a flood
// of sign-in requests in the last day (with the way to the history), and a computer clock that is
// off from the service's. Each follows its source in the session at once.
class OverviewNotices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overview's view model")
    // One row per notice, in this order: "flood", "clock". Roles: key, tone, icon, title, message,
    // action (the label of its button; empty when it has none).
    Q_PROPERTY(norvi::RecordListModel *rows READ rows CONSTANT)

public:
    explicit OverviewNotices(QObject *parent = nullptr);

    void setSession(IdSession *session);
    RecordListModel *rows() const { return m_rows; }

    // "Someone tried to sign in to your account 5 times".
    static QString floodTitleOf(int requests);
    // "Your computer's clock is 5 minutes fast. ...".
    static QString clockTextOf(int minutes, bool fast);

    void update();

private:
    QPointer<IdSession> m_session;
    RecordListModel *m_rows;
    QList<QMetaObject::Connection> m_links;
};

} // namespace norvi

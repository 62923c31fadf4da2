#pragma once

#include "api/Models.h"

#include <QVariantMap>

namespace norvi {

// The session's records as maps for the views, with the member names of the records. Absent
// optional members are null; dates stay QDateTime in local time.
QVariantMap toVariant(const Me &me);
// Also "record": the Approval itself, which the approval screen takes (it signs its decision over
// the whole record). The session's list and the request the shell opens are both this map.
QVariantMap toVariant(const Approval &approval);
QVariantMap toVariant(const AssistRequest &request);

} // namespace norvi

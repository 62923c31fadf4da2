#pragma once

#include "api/Models.h"

#include <QVariantMap>

namespace norvi {

// The session's records as maps for the views, with the member names of the records. Absent
// optional members are null; dates stay QDateTime in local time.
QVariantMap toVariant(const Me &me);
QVariantMap toVariant(const Approval &approval);
QVariantMap toVariant(const AssistRequest &request);

} // namespace norvi

#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// Realistic answers of the service, one per record, and a way to parse any of them by name.
namespace fixtures {

nlohmann::ordered_json answer(const QString &record);
QStringList records();
// Runs Record::fromJson on json; FormatError propagates.
void parse(const QString &record, const nlohmann::ordered_json &json);

} // namespace fixtures

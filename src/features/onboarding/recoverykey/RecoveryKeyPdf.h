#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace norvi {

// The printable recovery key sheet: one A4 page with the key in large type, the sign-in name, the
// date of issue and five rules for keeping and using the key, in English or Russian. Inter Regular
// and SemiBold come from the program's own resources and are embedded in the document.
//
// Throws std::runtime_error when the fonts cannot be loaded or the document cannot be written;
// nothing partial is returned. Texts of errors never carry the key.
QByteArray renderRecoveryKeyPdf(bool english, const std::optional<QString> &handle, const QString &key,
                                const QDateTime &now);

// The same, as a task for callers that keep the interface responsive while it is made.
QCoro::Task<QByteArray> buildRecoveryKeyPdf(bool english, std::optional<QString> handle, QString key,
                                            QDateTime now);

// The sheet's date of issue: the local date of now as dd.MM.yyyy.
QString recoveryKeyIssueDate(const QDateTime &now);

} // namespace norvi

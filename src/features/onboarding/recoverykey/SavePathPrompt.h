#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace norvi {

// Asks the user where to save a file: the platform's save dialog, opened in `folder` with
// `fileName` proposed. The chosen path, or none when the user cancelled. The screen's file
// dialog answers in the program; tests hand in a scripted one.
class SavePathPrompt
{
public:
    virtual ~SavePathPrompt() = default;
    virtual QCoro::Task<std::optional<QString>> askSavePath(QString folder, QString fileName) = 0;
};

} // namespace norvi

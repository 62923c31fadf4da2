#pragma once

#include "Json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace norvi::devctl {

using norvi::server::Json;

// The options given on the command line, by name without the dashes.
class Options
{
public:
    void set(const QString &name, const QString &value) { m_values.insert(name, value); }
    bool has(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name) const { return m_values.value(name); }

private:
    QHash<QString, QString> m_values;
};

// One call of the control API.
struct ControlCall
{
    QByteArray method;
    QString path;
    std::optional<Json> body;
};

// A command of the tool: what it asks the service and how it shows the answer.
struct Command
{
    QString name;
    QString usage;   // the options it takes
    QString summary; // one line
    QStringList required;
    std::function<ControlCall(const Options &)> call;
    // Takes its own copy: a member the answer lacks reads as null.
    std::function<QString(Json)> print;
};

const QList<Command> &commands();
const Command *findCommand(const QString &name);
// Every option name any command takes, with whether it takes a value.
QList<std::pair<QString, bool>> optionNames();

} // namespace norvi::devctl

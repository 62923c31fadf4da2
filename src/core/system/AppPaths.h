#pragma once

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>

namespace norvi {

// Where the program keeps its files: "NorviIDData" beside the executable when a file named
// "portable" sits there, otherwise "NorviID" in the user's local application-data folder.
class AppPaths
{
public:
    AppPaths() = delete;

    // Chooses the mode, creates the directory and fixes dataDir for the rest of the run. Throws
    // std::runtime_error when the directory cannot be created, std::logic_error when called twice.
    static void init();
    static bool isInitialized();

    // Empty until init() has run.
    static QString dataDir();
    // Empty until init() has run.
    static QString settingsFile();

    // Where the log files go: "logs" in the data directory, except for a per-user program on Linux,
    // whose logs belong in the XDG state home ("NorviID/logs" there). Empty until init() has run.
    static QString logDir();
    static QString resolveLogDir(const QString &dataDir, bool portable, const QProcessEnvironment &env);

    // Computed on each call, since the marker file may appear or go while the program runs.
    static bool isPortable();
    static bool isPortable(const QString &exeDir);

    // The data directory for an executable in exeDir and the given environment; creates nothing.
    static QString resolveDataDir(const QString &exeDir, const QProcessEnvironment &env);
    // The directory of the running executable with every link resolved.
    static QString executableDir();

    // Creates path with all missing parents and returns it unchanged; throws std::runtime_error
    // when that fails.
    static QString ensure(const QString &path);

    // Local date and time for file names, e.g. 2025-03-07_09-05-41.
    static QString stamp();
    static QString stamp(const QDateTime &now);

private:
    static QString s_dataDir;
};

} // namespace norvi

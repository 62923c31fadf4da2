#pragma once

#include "SecretBox.h"

#include <functional>

namespace norvi {

class Dpapi;

// A SecretBox kept as one protected file. The file holds exactly the protected UTF-8 bytes of the
// text. A write goes to the path plus ".tmp", is flushed to disk and then renamed over the final
// file, so the final file always holds either the old secret or the whole new one.
class ProtectedFileStore : public SecretBox
{
public:
    using DirectoryProvider = std::function<QString()>;

    // dpapi nullptr: the backend active when an operation runs.
    ProtectedFileStore(QString directory, QString name, Dpapi *dpapi = nullptr);
    // The directory is asked for on every operation (it may be fixed only after construction).
    ProtectedFileStore(DirectoryProvider directory, QString name, Dpapi *dpapi = nullptr);

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString text) override;
    QCoro::Task<> remove() override;
    // Renames the file to name + ".bin.unreadable-" + stamp (with a number added should that
    // exist), never replacing anything.
    QCoro::Task<> keepAside(QString stamp) override;
    // Writes, reads back and removes a file name + "-probe.bin" beside the store's file, sealed
    // by the same backend.
    QCoro::Task<> probe() override;

    // Empty while the directory is unknown.
    QString filePath() const;
    QString tempPath() const;

protected:
    // Puts the flushed temporary file in place of the final one. A seam for tests that stop a
    // write at its most delicate moment.
    virtual void replaceFile(const QString &from, const QString &to);

private:
    Dpapi &backend(bool forProtect) const;
    void writeTemp(const QString &tmp, const QByteArray &sealed);

    DirectoryProvider m_directory;
    QString m_name;
    Dpapi *m_dpapi = nullptr;
};

} // namespace norvi

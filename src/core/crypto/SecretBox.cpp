#include "SecretBox.h"

#include "ProtectedFileStore.h"
#include "SecretStoreError.h"
#include "system/AppPaths.h"

namespace norvi {

QCoro::Task<> SecretBox::keepAside(QString)
{
    throw SecretStoreError(QStringLiteral("This store cannot keep its content aside"));
    co_return;
}

QCoro::Task<> SecretBox::probe()
{
    co_return;
}

std::unique_ptr<SecretBox> SecretBox::platform(const QString &name)
{
    // The session makes its boxes early; the data directory is asked for when a box is used.
    return std::make_unique<ProtectedFileStore>(ProtectedFileStore::DirectoryProvider(&AppPaths::dataDir),
                                                name);
}

} // namespace norvi

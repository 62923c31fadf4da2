#include "MemoryWipe.h"

#include <sodium.h>

namespace norvi {

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes = QByteArray();
}

void wipe(QString &text)
{
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text = QString();
}

void wipe(std::string &text)
{
    // Bytes past size() may hold an earlier, longer value; cover the whole allocation.
    text.resize(text.capacity());
    if (!text.empty())
        sodium_memzero(text.data(), text.size());
    text.clear();
    text.shrink_to_fit();
}

} // namespace norvi

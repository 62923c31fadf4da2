#pragma once

#include <QByteArrayView>

#include <optional>

namespace norvi {

// The 32-byte key that seals protected files on Linux, held in memory that libsodium locks
// against swapping and wipes when it is freed.
class MasterKey
{
public:
    static constexpr qsizetype Size = 32;

    static MasterKey generate();
    // None unless bytes is exactly Size long.
    static std::optional<MasterKey> fromBytes(QByteArrayView bytes);

    MasterKey(MasterKey &&other) noexcept;
    MasterKey &operator=(MasterKey &&other) noexcept;
    MasterKey(const MasterKey &) = delete;
    MasterKey &operator=(const MasterKey &) = delete;
    ~MasterKey();

    const unsigned char *data() const { return m_bytes; }
    QByteArrayView view() const { return QByteArrayView(m_bytes, Size); }

private:
    MasterKey();

    unsigned char *m_bytes = nullptr;
};

} // namespace norvi

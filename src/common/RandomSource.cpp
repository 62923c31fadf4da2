/*
 * Supplies random bytes from libsodium and derives buffers and bounded numbers from them through
 * the virtual fill, so a replaced source steers those too.
 */
#include "RandomSource.h"

#include <sodium.h>

namespace norvi {

namespace {
class SodiumRandom final : public RandomSource
{
public:
    SodiumRandom()
    {
        if (sodium_init() < 0)
            qFatal("libsodium could not be initialised");
    }
    void fill(void *buffer, qsizetype size) override { randombytes_buf(buffer, size_t(size)); }
};
} // namespace

QByteArray RandomSource::bytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    fill(out.data(), size);
    return out;
}

quint32 RandomSource::uniform(quint32 upperBound)
{
    if (upperBound < 2)
        return 0;
    // Reject the top values that would make the remainder uneven.
    const quint32 limit = quint32(-upperBound) % upperBound;
    for (;;) {
        quint32 value = 0;
        fill(&value, sizeof value);
        // limit is 2^32 mod upperBound: for 10 it is 6, so 0 to 5 are drawn again and the
        // 4294967290 values left divide evenly by 10.
        if (value >= limit)
            return value % upperBound;
    }
}

RandomSource &RandomSource::system()
{
    static SodiumRandom instance;
    return instance;
}

} // namespace norvi

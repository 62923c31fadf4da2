#pragma once

#include <QByteArray>

namespace norvi {

// The source of every random byte the program uses. Tests replace it to make keys, codes and
// numbers predictable; the program uses the system's cryptographically secure generator.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void fill(void *buffer, qsizetype size) = 0;

    QByteArray bytes(qsizetype size);
    // Uniform in [0, upperBound), without modulo bias.
    quint32 uniform(quint32 upperBound);

    // The process-wide secure generator (libsodium's randombytes).
    static RandomSource &system();
};

} // namespace norvi

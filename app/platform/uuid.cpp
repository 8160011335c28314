#include "platform/uuid.h"

#include "platform/clock.h"

#include <QRandomGenerator>
#include <QUuid>
#include <mutex>

namespace kx::uuid {

QString v4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString v1()
{
    // Offset between 1582-10-15 and 1970-01-01 in 100 ns units.
    static constexpr quint64 gregorianOffset = 0x01B21DD213814000ULL;
    static quint64 lastTime = 0;
    static quint16 clockSeq = quint16(QRandomGenerator::global()->generate() & 0x3FFF);
    static quint64 node = [] {
        quint64 n = QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFULL;
        return n | 0x010000000000ULL; // multicast bit: not a real MAC address
    }();

    // Records are also read (and given ids) on the store's worker thread.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    quint64 t = quint64(Clock::nowMs()) * 10000ULL + gregorianOffset;
    // Several ids in one millisecond (or a clock that stands still) still differ.
    if (t <= lastTime) t = lastTime + 1;
    lastTime = t;

    const quint32 timeLow = quint32(t & 0xFFFFFFFF);
    const quint16 timeMid = quint16((t >> 32) & 0xFFFF);
    const quint16 timeHiVersion = quint16(((t >> 48) & 0x0FFF) | 0x1000);
    const quint8 seqHi = quint8(((clockSeq >> 8) & 0x3F) | 0x80);
    const quint8 seqLow = quint8(clockSeq & 0xFF);
    QUuid u(timeLow, timeMid, timeHiVersion, seqHi, seqLow, quint8(node >> 40), quint8(node >> 32), quint8(node >> 24),
            quint8(node >> 16), quint8(node >> 8), quint8(node));
    return u.toString(QUuid::WithoutBraces);
}

} // namespace kx::uuid

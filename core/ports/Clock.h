#pragma once

#include <QDateTime>

// The time the program sees: the clock texts of the transfer log and the offsets from UTC that
// registry times are written with, now and when a registry was written. Tests fix it.
class Clock
{
public:
    virtual ~Clock() = default;

    // Now, in local time with the offset from UTC in force now.
    virtual QDateTime now() const = 0;
    // The offset from UTC in seconds that was (or will be) in force at a moment, given in
    // seconds since 1970-01-01 UTC.
    virtual int utcOffsetAt(qint64 utcSeconds) const = 0;
};

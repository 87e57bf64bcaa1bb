#pragma once

#include <QDateTime>

// The time the program sees: the clock texts of the transfer log and the offset from UTC that
// registry times are written with. Tests fix it.
class Clock
{
public:
    virtual ~Clock() = default;

    // Now, in local time with the offset from UTC in force now.
    virtual QDateTime now() const = 0;
};

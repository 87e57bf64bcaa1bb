#pragma once

#include "Clock.h"

// The system's clock and time zone.
class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    int utcOffsetAt(qint64 utcSeconds) const override
    {
        return QDateTime::fromSecsSinceEpoch(utcSeconds).offsetFromUtc();
    }
};

#pragma once

#include "Clock.h"

// The system's time, or a time the test fixed (for example another offset from UTC).
class TestClock : public Clock
{
public:
    QDateTime fixed;

    QDateTime now() const override { return fixed.isValid() ? fixed : QDateTime::currentDateTime(); }
    void setUtcOffset(int seconds) { fixed = QDateTime::currentDateTime().toOffsetFromUtc(seconds); }
};

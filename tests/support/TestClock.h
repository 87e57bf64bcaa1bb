#pragma once

#include "Clock.h"

#include <QTimeZone>

// The system's time and zone, or what the test fixed: a moment that is now, and a zone whose
// offsets from UTC hold now and at every other moment (a fixed offset, or a zone with daylight
// saving time, such as Europe/Berlin, so that no test depends on the machine's zone).
class TestClock : public Clock
{
public:
    QDateTime fixed;
    QTimeZone zone;

    QDateTime now() const override
    {
        const QDateTime moment = fixed.isValid() ? fixed : QDateTime::currentDateTime();
        return zone.isValid() ? moment.toTimeZone(zone) : moment;
    }
    int utcOffsetAt(qint64 utcSeconds) const override
    {
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(utcSeconds, QTimeZone::utc());
        return zone.isValid() ? zone.offsetFromUtc(moment) : moment.toLocalTime().offsetFromUtc();
    }
    // The same offset from UTC at every moment; now stays where it is.
    void setUtcOffset(int seconds)
    {
        zone = QTimeZone(seconds);
        fixed = QDateTime::currentDateTime().toOffsetFromUtc(seconds);
    }
    // The zone, and the moment that is now.
    void setZone(const QByteArray& id, const QDateTime& moment)
    {
        zone = QTimeZone(id);
        fixed = moment;
    }
};

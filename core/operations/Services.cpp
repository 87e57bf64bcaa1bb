/*
 * Keeps the number of transfer connections within its limits on reading and writing, and takes UTC
 * offsets from the clock.
 */
#include "Services.h"

#include "Clock.h"
#include "SettingsStore.h"

#include <algorithm>

namespace {
const char kConnectionsKey[] = "Webkiste";
const char kConnectionsName[] = "Verbindungen";
constexpr int kMostConnections = 8;
} // namespace

int Services::transferConnections() const
{
    // Without a client factory the stored number is not even read.
    if (!newFtpClient)
        return 1;
    const int wanted = settings.RegReadInteger(QLatin1String(kConnectionsKey), QLatin1String(kConnectionsName), 4);
    // The stored value may be out of range: 0 gives 1, 20 gives 8.
    return std::clamp(wanted, 1, kMostConnections);
}

void Services::setTransferConnections(int connections) const
{
    settings.RegWriteInteger(QLatin1String(kConnectionsKey), QLatin1String(kConnectionsName),
                             std::clamp(connections, 1, kMostConnections));
}

int Services::utcOffset() const
{
    return clock.now().offsetFromUtc();
}

int Services::utcOffsetAt(qint64 utcSeconds) const
{
    return clock.utcOffsetAt(utcSeconds);
}

#pragma once

#include "Status.h"

#include <QElapsedTimer>

#include <cstddef>

class OperationContext;
class ParallelTransfers;

// The window's side of parallel transfers: waits for their results in item order while the
// window is served, shows how far they are, and hands a cancel on. The line beside the phase
// caption counts files, speed and time left; the big bar moves by bytes from `barStart` over
// `barUnits` (where the sizes are known), the small bar by the bytes of the file the protocol
// has come to.
class TransferWatch
{
public:
    TransferWatch(OperationContext& context, ParallelTransfers& transfers, std::size_t files, qint64 totalBytes,
                  int barStart, int barUnits);

    Status resultOf(std::size_t job);
    // Waits until every connection has ended; the line goes.
    void waitForEnd();

private:
    void show();
    void serve();

    OperationContext& m_context;
    ParallelTransfers& m_transfers;
    std::size_t m_files;
    qint64 m_totalBytes;
    int m_barStart, m_barUnits;
    std::size_t m_current = 0; // the job the protocol has come to
    QElapsedTimer m_elapsed;
};

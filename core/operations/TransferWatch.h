#pragma once

#include "Status.h"

#include <QElapsedTimer>

#include <cstddef>

class CancelToken;
class Reporter;
class ParallelTransfers;

// The window's side of parallel transfers: waits for their results in item order while the
// window is served, shows how far they are, and hands a cancel on. The line beside the phase
// caption counts files, speed and time left; the big bar moves by bytes from `barStart` over
// `barUnits` (where the sizes are known), the small bar by the bytes of the file the protocol
// has come to. The files are the transfers' jobs from `firstJob` on; the ones before (a walk's
// listings) are done already.
class TransferWatch
{
public:
    // `since` is when the transfers began, where that was before the watch (else now).
    TransferWatch(Reporter& report, CancelToken& cancel, ParallelTransfers& transfers, std::size_t files, qint64 totalBytes,
                  int barStart, int barUnits, std::size_t firstJob = 0, const QElapsedTimer& since = {});

    // The result of the transfer of file `file` (counted from 0).
    Status resultOf(std::size_t file);
    // Waits until every connection has ended; the line goes.
    void waitForEnd();

private:
    void show();
    void serve();

    Reporter& m_report;
    CancelToken& m_cancel;
    ParallelTransfers& m_transfers;
    std::size_t m_files;
    qint64 m_totalBytes;
    int m_barStart, m_barUnits;
    std::size_t m_firstJob;
    std::size_t m_current = 0; // the job the protocol has come to
    QElapsedTimer m_elapsed;
};

/*
 * Turns the state of the parallel transfers into window updates. Both waits hand serve() over as a
 * callback, which refreshes the bars, pumps the window and passes a requested cancel on.
 */
#include "TransferWatch.h"

#include "CancelToken.h"
#include "Reporter.h"
#include "ParallelTransfers.h"

TransferWatch::TransferWatch(Reporter& report, CancelToken& cancel, ParallelTransfers& transfers, std::size_t files,
                             qint64 totalBytes, int barStart, int barUnits, std::size_t firstJob,
                             const QElapsedTimer& since)
    : m_report(report), m_cancel(cancel), m_transfers(transfers), m_files(files), m_totalBytes(totalBytes), m_barStart(barStart),
      m_barUnits(barUnits), m_firstJob(firstJob), m_current(firstJob), m_elapsed(since)
{
    if (!m_elapsed.isValid())
        m_elapsed.start();
}

Status TransferWatch::resultOf(std::size_t file)
{
    // Set before show(), so that the small bar already follows this file.
    m_current = m_firstJob + file;
    show();
    return m_transfers.resultOf(m_current, [this] { serve(); });
}

void TransferWatch::waitForEnd()
{
    m_transfers.waitForEnd([this] { serve(); });
    show(); // the bars as the bytes leave them, whatever was counted per item meanwhile
    m_report.clearTransferProgress();
}

void TransferWatch::serve()
{
    show();
    m_report.pump();
    if (m_cancel.isRequested())
        m_transfers.cancel();
}

void TransferWatch::show()
{
    const std::size_t done = m_transfers.jobsDone();
    // jobsDone() counts the earlier jobs too: with m_firstJob 5, 8 done shows 3. With 4 done the
    // unsigned difference would wrap, so 0 is shown.
    m_report.showTransferProgress(done > m_firstJob ? done - m_firstJob : 0, m_files, m_transfers.bytesDone(), m_totalBytes,
                                   m_elapsed.elapsed(), m_barStart, m_barUnits);
    const auto [moved, size] = m_transfers.progressOf(m_current);
    // In thousandths: 512 of 2048 bytes gives 250. Multiplying first keeps the integer division
    // from yielding 0.
    m_report.showFileProgress(size > 0 ? static_cast<int>(moved * 1000 / size) : 0);
}

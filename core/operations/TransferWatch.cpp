#include "TransferWatch.h"

#include "OperationContext.h"
#include "ParallelTransfers.h"

TransferWatch::TransferWatch(OperationContext& context, ParallelTransfers& transfers, std::size_t files,
                             qint64 totalBytes, int barStart, int barUnits)
    : m_context(context), m_transfers(transfers), m_files(files), m_totalBytes(totalBytes), m_barStart(barStart),
      m_barUnits(barUnits)
{
    m_elapsed.start();
}

Status TransferWatch::resultOf(std::size_t job)
{
    m_current = job;
    show();
    return m_transfers.resultOf(job, [this] { serve(); });
}

void TransferWatch::waitForEnd()
{
    m_transfers.waitForEnd([this] { serve(); });
    show(); // the bars as the bytes leave them, whatever was counted per item meanwhile
    m_context.model.transferProgress.clear();
}

void TransferWatch::serve()
{
    show();
    m_context.pump();
    if (m_context.cancelRequested)
        m_transfers.cancel();
}

void TransferWatch::show()
{
    m_context.showTransferProgress(m_transfers.jobsDone(), m_files, m_transfers.bytesDone(), m_totalBytes,
                                   m_elapsed.elapsed(), m_barStart, m_barUnits);
    const auto [done, size] = m_transfers.progressOf(m_current);
    MainWindowModel& m = m_context.model;
    m.progress2Max = 1000;
    m.progress2Position = size > 0 ? static_cast<int>(done * 1000 / size) : 0;
}

/*
 * Carries what an operation has to tell into the main window's model: messages, progress, lists,
 * captions and the lock. The methods mostly just set values there; the callback that shows them
 * runs only through show(), directly or by way of pump(). Locking goes through the session's busy
 * flag, from which applyLock() works out the controls that take input, and single controls can be
 * changed afterwards.
 */
#include "Reporter.h"

#include <QLocale>

#include <algorithm>

// Only 1 takes the singular; 0 takes the plural like the rest. Both words are expected in UTF-8.
QString counted(qsizetype n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

Reporter::Reporter(MainWindowModel& model, MainState& state, TransferLog& log, std::function<void()> show)
    : m_model(model), m_state(state), m_log(log), m_show(std::move(show))
{
}

void Reporter::status(const QString& text)
{
    m_model.statusText = text;
    m_model.memo.append(text);
}

void Reporter::statusOnly(const QString& text)
{
    m_model.statusText = text;
}

void Reporter::memo(const QString& text)
{
    m_model.memo.append(text);
}

void Reporter::show()
{
    if (m_show)
        m_show();
}

// Can be called at every step of a loop, as it shows the model at most once in 40 ms. The first
// call shows it at once, because the timer has not started yet. The timer restarts after show(),
// so the time the callback takes does not count. A change made within the interval waits for a
// later call.
void Reporter::pump()
{
    if (!m_pumpTimer.isValid() || m_pumpTimer.elapsed() >= 40) {
        show();
        m_pumpTimer.restart();
    }
}

void Reporter::setPhase(const QString& caption)
{
    m_model.phaseCaption = caption;
}

void Reporter::setProgressMax(int length)
{
    m_model.progressMax = length;
}

void Reporter::setProgress(int position)
{
    m_model.progressPosition = position;
}

void Reporter::advance(int steps)
{
    m_model.progressPosition += steps;
}

int Reporter::progress() const
{
    return m_model.progressPosition;
}

// The maximum and the second bar keep their values; only the phase's position and its texts are
// reset.
void Reporter::endPhase()
{
    m_model.progressPosition = 0;
    m_model.phaseCaption.clear();
    m_model.transferProgress.clear();
}

void Reporter::showFileProgress(int position)
{
    // The range is set along with the position, which therefore counts in thousandths.
    m_model.progress2Max = 1000;
    m_model.progress2Position = position;
}

// Composes the line of files, speed and time left, and moves the phase bar through the stretch
// this transfer owns. With barStart 200, barUnits 100 and half of the bytes done, the bar stands
// at 250.
void Reporter::showTransferProgress(std::size_t filesDone, std::size_t files, qint64 bytes, qint64 totalBytes,
                                    qint64 elapsedMs, int barStart, int barUnits)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QString line = QStringLiteral("  %1 von %2 %3").arg(filesDone).arg(files).arg(files == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien"));
    // Before half a second or the first byte there is no usable speed. The test also keeps both
    // divisions below from dividing by zero.
    if (elapsedMs >= 500 && bytes > 0) {
        const double perSecond = static_cast<double>(bytes) * 1000.0 / static_cast<double>(elapsedMs);
        line += perSecond >= 1024.0 * 1024.0
                    ? QStringLiteral(" · %1 MB/s").arg(german.toString(perSecond / (1024.0 * 1024.0), 'f', 1))
                    : QStringLiteral(" · %1 KB/s").arg(german.toString(perSecond / 1024.0, 'f', 0));
        if (totalBytes > bytes) {
            // Rounded to whole seconds: 1000000 bytes left at 8000 per second are 125 s, shown as
            // 2:05, with the seconds padded to two digits.
            const auto left = static_cast<qint64>(static_cast<double>(totalBytes - bytes) / perSecond + 0.5);
            line += left < 60 ? QStringLiteral(" · noch %1 s").arg(left)
                              : QStringLiteral(" · noch %1:%2 min").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
        }
    }
    m_model.transferProgress = line;
    // Without a known total the bar stays where it is. The smaller of the two counts is used so
    // that surplus bytes cannot push it beyond its stretch.
    if (totalBytes > 0)
        m_model.progressPosition = barStart + static_cast<int>(static_cast<double>(barUnits)
                                                               * static_cast<double>(std::min(bytes, totalBytes))
                                                               / static_cast<double>(totalBytes));
}

void Reporter::clearTransferProgress()
{
    m_model.transferProgress.clear();
}

void Reporter::showLists(const QStringList& localFolders, const QStringList& serverFolders,
                         const QStringList& localFiles, const QStringList& serverFiles)
{
    m_model.showLists(localFolders, serverFolders, localFiles, serverFiles);
}

void Reporter::clearLists()
{
    m_model.clearLists();
}

// Unlike clearLists(), this does not raise the versions, so a window that goes by them keeps its
// old items until the lists are next published.
void Reporter::emptyLists()
{
    for (ItemList* list : {&m_model.foldersToCreate, &m_model.foldersToRemove, &m_model.filesToUpload, &m_model.filesToDelete})
        list->items.clear();
}

void Reporter::showCaptions(const QString& local, const QString& server)
{
    m_model.localCaption = local;
    m_model.serverCaption = server;
}

void Reporter::showStructure(const QStringList& folders)
{
    m_model.structure.items = folders;
    m_model.structure.publish();
}

void Reporter::showStructureHidden(bool hidden)
{
    m_model.structureVisible = !hidden;
}

void Reporter::showNamingHintPaths(const QStringList& paths)
{
    m_model.namingHintPaths = paths;
}

void Reporter::localDirectoryFound(int status)
{
    m_state.localDirStatus = status;
}

int Reporter::localDirectoryStatus() const
{
    return m_state.localDirStatus;
}

void Reporter::markLocalDirectoryInvalid()
{
    m_model.localDirectoryInvalid = true;
}

// The flag has to be set first, as applyLock() reads it. Unlocking switches the update control as
// well, so withdrawUpdate() has a lasting effect only when called after it.
void Reporter::setLocked(bool locked)
{
    m_state.busy = locked ? 1 : 0;
    applyLock(m_state, m_model);
}

void Reporter::withdrawUpdate()
{
    m_model.enabled.update = false;
}

// applyLock() does not touch this control, so locking and unlocking leave it as it was set here.
void Reporter::allowCancel(bool allowed)
{
    m_model.enabled.cancel = allowed;
}

void Reporter::reportCancelled()
{
    m_log.add(QStringLiteral("   run cancelled by user"));
    // The status line holds what fits; the memo says what it means.
    statusOnly(QStringLiteral("Vom Benutzer abgebrochen."));
    memo(QStringLiteral("Vom Benutzer abgebrochen. Was schon übertragen ist, bleibt auf dem Server; die nächste "
                        "Suche zeigt, was noch zu tun ist."));
}

void applyLock(const MainState& state, MainWindowModel& model)
{
    auto& e = model.enabled;
    // Any other value of busy leaves the controls as they are.
    if (state.busy != 0 && state.busy != 1)
        return;
    const bool on = state.busy == 0;
    e.quit = e.search = e.update = e.projectSettingsButton = on;
    // In compact mode the update control stays off even when the lock is lifted.
    if (on && state.compactMode == 1)
        e.update = false;
    e.createRegistries = e.removeRegistries = e.resync = on;
    e.projectSettingsMenu = e.refreshStructure = e.downloadBackup = on;
    e.leftOut = on;
    e.projectChoice = on;
    e.localDirectoryEditable = on;
    // The lock closes the directory field and its button in any case, but lifting it opens them
    // only if the tick that frees the field is set; otherwise they stay as they are.
    if (!on) {
        e.localDirectory = e.chooseLocalDirectory = false;
    } else if (model.localDirectoryEditable) {
        e.localDirectory = e.chooseLocalDirectory = true;
    }
}

/*
 * Gives the operations one shared way to write to the window model, lock the controls, show
 * progress and turn local paths into server paths. Most methods only change the model or the
 * state; the view is called directly just for questions and for processing events. The busy flag
 * in the state drives which controls are enabled, while the cancel button is switched separately
 * by allowCancel. Paths are worked out afresh from the model and state on each call, so they
 * follow a change of project.
 */
#include "OperationContext.h"

#include "Clock.h"
#include "FileSystem.h"
#include "SettingsStore.h"

#include <QLocale>

#include <algorithm>

OperationContext::OperationContext(Services& services, MainView& view, MainState& state,
                                   MainWindowModel& model, TransferLog& log)
    : services(services), view(view), state(state), model(model), log(log)
{
}

void OperationContext::status(const QString& text)
{
    model.statusText = text;
    model.memo.append(text);
}

void OperationContext::statusOnly(const QString& text)
{
    model.statusText = text;
}

void OperationContext::memo(const QString& text)
{
    model.memo.append(text);
}

namespace {
const char kConnectionsKey[] = "Webkiste";
const char kConnectionsName[] = "Verbindungen";
constexpr int kMostConnections = 8;
} // namespace

// Only exactly 1 takes the singular, so 0 gives "0 Dateien". Both words are read as UTF-8, which
// keeps umlauts in them intact.
QString counted(qsizetype n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

int OperationContext::transferConnections() const
{
    // More than one connection needs a way to make further clients; without it the stored setting
    // is not even read.
    if (!services.newFtpClient)
        return 1;
    const int wanted = services.settings.RegReadInteger(QLatin1String(kConnectionsKey), QLatin1String(kConnectionsName), 4);
    // Clamped on reading as well as on writing, because the stored number may have been changed
    // elsewhere: 0 becomes 1 and 20 becomes 8.
    return std::clamp(wanted, 1, kMostConnections);
}

void OperationContext::setTransferConnections(int connections)
{
    services.settings.RegWriteInteger(QLatin1String(kConnectionsKey), QLatin1String(kConnectionsName),
                                      std::clamp(connections, 1, kMostConnections));
}

void OperationContext::allowCancel(bool allowed)
{
    model.enabled.cancel = allowed;
    // The request is dropped only when cancelling is allowed again. Disallowing keeps it, so the
    // operation can still see after the button is gone that the user asked to stop.
    if (allowed)
        cancelRequested = false;
}

void OperationContext::reportCancelled()
{
    log.add(QStringLiteral("   run cancelled by user"));
    // The status line holds what fits; the memo says what it means.
    statusOnly(QStringLiteral("Vom Benutzer abgebrochen."));
    memo(QStringLiteral("Vom Benutzer abgebrochen. Was schon übertragen ist, bleibt auf dem Server; die nächste "
                        "Suche zeigt, was noch zu tun ist."));
}

void OperationContext::showTransferProgress(std::size_t filesDone, std::size_t files, qint64 bytes,
                                            qint64 totalBytes, qint64 elapsedMs, int barStart, int barUnits)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QString line = QStringLiteral("  %1 von %2 %3").arg(filesDone).arg(files).arg(files == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien"));
    // Half a second must have passed before a speed is shown, which also rules out dividing by
    // zero. At least one byte keeps the speed above zero, as the remaining time is divided by it.
    // With 3 MB of 6 MB done in 2000 ms, the line shows 1,5 MB/s and 2 s left.
    if (elapsedMs >= 500 && bytes > 0) {
        const double perSecond = static_cast<double>(bytes) * 1000.0 / static_cast<double>(elapsedMs);
        line += perSecond >= 1024.0 * 1024.0
                    ? QStringLiteral(" · %1 MB/s").arg(german.toString(perSecond / (1024.0 * 1024.0), 'f', 1))
                    : QStringLiteral(" · %1 KB/s").arg(german.toString(perSecond / 1024.0, 'f', 0));
        if (totalBytes > bytes) {
            // Adding 0.5 before the cast rounds to the nearest second. From 60 on, minutes are
            // shown with the seconds padded to two digits, so 65 gives "1:05".
            const auto left = static_cast<qint64>(static_cast<double>(totalBytes - bytes) / perSecond + 0.5);
            line += left < 60 ? QStringLiteral(" · noch %1 s").arg(left)
                              : QStringLiteral(" · noch %1:%2 min").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
        }
    }
    model.transferProgress = line;
    // With no bytes expected the bar stays where it is. Capping the bytes at the total keeps it
    // within its share even if more arrive than announced. For barStart 200 and barUnits 300, half
    // the bytes give 350.
    if (totalBytes > 0)
        model.progressPosition = barStart + static_cast<int>(static_cast<double>(barUnits)
                                                             * static_cast<double>(std::min(bytes, totalBytes))
                                                             / static_cast<double>(totalBytes));
}

void OperationContext::pump()
{
    // The first call always processes events. The timer restarts after they are handled, so the 40
    // ms count from the end of that work. Handlers may run in here, so a caller should look at
    // cancelRequested again afterwards.
    if (!m_pumpTimer.isValid() || m_pumpTimer.elapsed() >= 40) {
        view.processEvents();
        m_pumpTimer.restart();
    }
}

Message::Button OperationContext::ask(const QString& caption, const QString& text, Message::Icon icon,
                                      int buttons, Message::Button defaultButton)
{
    return view.ask({caption, text, icon, buttons, defaultButton});
}

void OperationContext::warn(const QString& caption, const QString& text)
{
    ask(caption, text, Message::Icon::Warning, Message::Ok, Message::Ok);
}

void OperationContext::setLocked(bool locked)
{
    state.busy = locked ? 1 : 0;
    applyLock();
}

void OperationContext::applyLock()
{
    auto& e = model.enabled;
    // Any busy value other than 0 and 1 leaves the controls as they are.
    if (state.busy != 0 && state.busy != 1)
        return;
    const bool on = state.busy == 0;
    e.quit = e.search = e.update = e.projectSettingsButton = on;
    // Compact mode keeps the update off even when nothing is running, so this must come after the
    // common assignment above.
    if (on && state.compactMode == 1)
        e.update = false;
    e.createRegistries = e.removeRegistries = e.resync = on;
    e.projectSettingsMenu = e.refreshStructure = e.downloadBackup = on;
    e.leftOut = on;
    e.projectChoice = on;
    e.localDirectoryEditable = on;
    // Locking always disables the directory field and its button. Unlocking enables them only if
    // the model lets the directory be edited; otherwise they keep their present state.
    if (!on) {
        e.localDirectory = e.chooseLocalDirectory = false;
    } else if (model.localDirectoryEditable) {
        e.localDirectory = e.chooseLocalDirectory = true;
    }
}

void OperationContext::markLocalDirectoryInvalid()
{
    model.localDirectoryInvalid = true;
}

void OperationContext::showStructure(const QStringList& folders)
{
    model.structure.items = folders;
    model.structure.publish();
}

void OperationContext::showStructureHidden(bool hidden)
{
    model.structureVisible = !hidden;
}

void OperationContext::endPhase()
{
    model.progressPosition = 0;
    model.phaseCaption.clear();
    model.transferProgress.clear();
}

QString OperationContext::localRoot() const
{
    QString root = model.localDirectory;
    const QChar sep = fs().separator();
    // Strips repeated separators but always leaves one character, so a root of just "/" stays as
    // it is.
    while (root.size() > 1 && root.endsWith(sep))
        root.chop(1);
    return root;
}

QString OperationContext::serverBase() const
{
    // The last character is dropped unchecked, so a directory that is not empty must end in "/":
    // "/www/" gives "/www" and "/" gives "". An empty one must be chopped by 0, since chopping
    // more than a string holds is undefined.
    return state.serverDirectory.chopped(state.serverDirectory.isEmpty() ? 0 : 1);
}

QString OperationContext::serverPathOf(const QString& localDirectory) const
{
    // The root is cut off by its length, so the directory must lie below it. With the root
    // "C:\site" and the server directory "/www/", "C:\site\img\" leaves "\img\" and becomes
    // "/www/img/".
    QString relative = localDirectory.mid(localRoot().size());
    relative.replace(fs().separator(), QLatin1Char('/'));
    return serverBase() + relative;
}

int OperationContext::utcOffset() const
{
    // In seconds, and valid for the present moment: the value can differ between two calls when
    // daylight saving time starts or ends.
    return services.clock.now().offsetFromUtc();
}

/*
 * Gives the operations common access to the services, the view and the main window's state,
 * together with the small steps they share. Messages and the end of a phase only change the model
 * and the log; the window gets time to process events through pump. state.busy is the lock, and
 * applyLock derives the enabled flags from it, so a change to busy takes effect only through that
 * call. The path helpers build on each other, from local root and server base to the server path.
 */
#include "OperationContext.h"

#include "Clock.h"
#include "FileSystem.h"
#include "SettingsStore.h"

#include <algorithm>

OperationContext::OperationContext(Services& services, MainView& view, MainState& state,
                                   MainWindowModel& model, TransferLog& log, Commands& commands)
    : services(services), view(view), state(state), model(model), log(log), commands(commands)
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

int OperationContext::transferConnections() const
{
    // Without a source of further clients the setting is not read. Otherwise a stored 0 becomes 1
    // and a stored 20 becomes 8.
    if (!services.newFtpClient)
        return 1;
    const int wanted = services.settings.RegReadInteger(QStringLiteral("Webkiste"), QStringLiteral("Verbindungen"), 4);
    return std::clamp(wanted, 1, 8);
}

void OperationContext::allowCancel(bool allowed)
{
    model.enabled.cancel = allowed;
    // Allowing clears a request left over from before; disallowing keeps it, so that it can still
    // be read afterwards.
    if (allowed)
        cancelRequested = false;
}

void OperationContext::reportCancelled()
{
    log.add(QStringLiteral("   run cancelled by user"));
    status(QStringLiteral("Vom Benutzer abgebrochen. Was schon übertragen ist, bleibt auf dem Server; die nächste "
                          "Suche zeigt, was noch zu tun ist."));
}

void OperationContext::pump()
{
    // The first call finds the timer invalid and processes events at once; later calls do so at
    // most every 40 ms.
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
    if (state.busy != 0 && state.busy != 1)
        return;
    const bool on = state.busy == 0;
    e.quit = e.search = e.update = e.projectSettingsButton = on;
    // Must follow the group assignment above, which has just switched update on.
    if (on && state.compactMode == 1)
        e.update = false;
    e.createRegistries = e.removeRegistries = e.resync = on;
    e.projectSettingsMenu = e.refreshStructure = e.downloadBackup = on;
    e.projectChoice = on;
    e.localDirectoryEditable = on;
    if (!on) {
        e.localDirectory = e.chooseLocalDirectory = false;
    } else if (model.localDirectoryEditable) {
        // With the tick off, unlocking leaves both flags as they were.
        e.localDirectory = e.chooseLocalDirectory = true;
    }
}

void OperationContext::markLocalDirectoryInvalid()
{
    model.localDirectoryInvalid = true;
}

void OperationContext::endPhase()
{
    model.progressPosition = 0;
    model.phaseCaption.clear();
}

QString OperationContext::localRoot() const
{
    QString root = model.localDirectory;
    const QChar sep = fs().separator();
    // The size check keeps a root that is a single separator from becoming empty.
    while (root.size() > 1 && root.endsWith(sep))
        root.chop(1);
    return root;
}

QString OperationContext::serverBase() const
{
    // Drops the last character unchecked, so the directory is expected to end in a slash: "/www/"
    // gives "/www".
    return state.serverDirectory.chopped(state.serverDirectory.isEmpty() ? 0 : 1);
}

QString OperationContext::serverPathOf(const QString& localDirectory) const
{
    // The argument must start with the local root. With root "C:\Web" and server directory
    // "/www/", "C:\Web\img" leaves "\img" and becomes "/www/img".
    QString relative = localDirectory.mid(localRoot().size());
    relative.replace(fs().separator(), QLatin1Char('/'));
    return serverBase() + relative;
}

int OperationContext::utcOffset() const
{
    return services.clock.now().offsetFromUtc();
}

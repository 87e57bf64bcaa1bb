/*
 * Runs a re-sync as a chain of steps, each of which can end it: the backup question, the backup
 * itself, the listing of the folders, the overwriting of their registries and at last the change
 * search. The listing has to come before the overwriting, which takes its folders from
 * model.structure. state.resyncRunning is raised at the start, so an early end has to go through
 * stop().
 */
#include "Resync.h"

#include "OperationContext.h"
#include "Registry.h"
#include "RegistryPass.h"

Resync::Resync(OperationContext& context) : m_context(context)
{
}

void Resync::run()
{
    m_context.state.resyncRunning = 1;
    m_context.lastSearch.reset();
    const Backup backup = askForBackup();
    if (backup == Backup::Cancelled) {
        stop();
        return;
    }
    // Emptying the server after a backup that missed something could lose what only the
    // server holds.
    if (backup == Backup::Wanted && !m_context.commands.downloadBackup()) {
        stop();
        if (!m_context.cancelRequested) // the user knows why
            m_context.warn(
                QStringLiteral("Fehler!"),
                QStringLiteral("Das FTP-Backup ist unvollständig. Der Abgleich wurde abgebrochen, "
                               "auf dem Server wurde nichts verändert."));
        return;
    }
    if (!RegistryPass(m_context).listStructure()) {
        stop();
        return;
    }
    // No stop() here: writeDummyRegistries() has already called it when it returns false.
    if (!writeDummyRegistries())
        return;
    searchAndSend();
}

Resync::Backup Resync::askForBackup()
{
    const Message::Button answer = m_context.ask(
        QStringLiteral("FTPBackup anlegen?"),
        QStringLiteral("Soll ein lokales Backup der aktuellen FTP-Daten angelegt werden?"),
        Message::Icon::Question, Message::Yes | Message::No | Message::Cancel, Message::No);
    if (answer == Message::Yes)
        return Backup::Wanted;
    if (answer == Message::No)
        return Backup::NotWanted;
    // Whatever is neither Yes nor No ends the re-sync before a registry is written.
    return Backup::Cancelled;
}

void Resync::stop()
{
    // Ending here must not leave the flag behind: a later search would start an upload the
    // user did not ask for.
    if (m_context.state.resyncFromHint != 1)
        m_context.state.resyncRunning = 0;
}

bool Resync::writeDummyRegistries()
{
    OperationContext& c = m_context;
    c.setLocked(true);
    c.model.phaseCaption = QStringLiteral(" Daten werden erfasst ");
    c.status(QStringLiteral("Daten für Abgleich werden erfasst, bitte warten..."));
    // A copy, so the loop keeps its list even if something handled in pump() changes the model.
    const QStringList directories = c.model.structure.items;
    // Two steps per folder, of which the loop below adds one: 3 folders give a maximum of 6, and
    // the loop moves it by 3.
    c.model.progressMax = 2 * static_cast<int>(directories.size());
    c.model.progressPosition = 0;
    RegistryPass(c).unprotect(directories, true);
    const QStringList dummy = Registry::dummyRegistry();
    for (const QString& d : directories) {
        c.pump();
        const Status written = Registry::write(c.fs(), d, dummy);
        // Protection goes back on before the result is looked at, so a folder whose write failed
        // gets it too.
        Registry::setProtected(c.fs(), d, true);
        if (!written) {
            c.endPhase();
            c.status(QStringLiteral("Reg-Datei konnte nicht geschrieben werden!"));
            c.setLocked(false);
            stop();
            c.warn(QStringLiteral("Fehler!"),
                   QStringLiteral(
                       "Die Reg-Datei im Verzeichnis\n%1\nkonnte nicht geschrieben werden (%2).\n"
                       "Der Abgleich wurde abgebrochen.")
                       .arg(d, written.error));
            return false;
        }
        ++c.model.progressPosition;
    }
    c.endPhase();
    c.setLocked(false);
    return true;
}

void Resync::searchAndSend()
{
    OperationContext& c = m_context;
    // Entries left from an earlier search must not mix with what this one finds.
    c.model.foldersToCreate.clear();
    c.model.foldersToRemove.clear();
    c.model.filesToUpload.clear();
    c.model.filesToDelete.clear();
    c.commands.searchChanges();
    if (c.state.invalidNamesFound == 1)
        c.model.enabled.update = false;
    // Reset after use, so that this search's finding does not switch off the update after the next
    // one.
    c.state.invalidNamesFound = 0;
}

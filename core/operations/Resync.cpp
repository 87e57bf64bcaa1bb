#include "Resync.h"

#include "OperationContext.h"
#include "Registry.h"
#include "RegistryPass.h"

Resync::Resync(OperationContext& context) : m_context(context)
{
}

Resync::BackupChoice Resync::askForBackup()
{
    const Message::Button answer = m_context.ask(
        QStringLiteral("FTPBackup anlegen?"),
        QStringLiteral("Soll ein lokales Backup der aktuellen FTP-Daten angelegt werden?"),
        Message::Icon::Question, Message::Yes | Message::No | Message::Cancel, Message::No);
    if (answer == Message::Yes)
        return BackupChoice::Wanted;
    if (answer == Message::No)
        return BackupChoice::NotWanted;
    return BackupChoice::Cancelled;
}

// Emptying the server after a backup that missed something could lose what only the server
// holds. "Abbrechen" in the folder chooser leaves the asked-for backup unmade: the re-sync ends.
bool Resync::goesOnAfter(Backup::Outcome backup)
{
    switch (backup) {
    case Backup::Outcome::Complete: return true;
    case Backup::Outcome::NotStarted:
    case Backup::Outcome::Cancelled: return false; // the user knows why
    case Backup::Outcome::NotConnected:
    case Backup::Outcome::Incomplete: break;
    }
    m_context.warn(QStringLiteral("Fehler!"),
                   QStringLiteral("Das FTP-Backup ist unvollständig. Der Abgleich wurde abgebrochen, "
                                  "auf dem Server wurde nichts verändert."));
    return false;
}

bool Resync::prepare()
{
    const std::optional<Structure> listed = RegistryPass(m_context).listStructure();
    return listed && writeDummyRegistries(listed->folders);
}

bool Resync::writeDummyRegistries(const QStringList& directories)
{
    OperationContext& c = m_context;
    c.setLocked(true);
    c.model.phaseCaption = QStringLiteral(" Daten werden erfasst ");
    c.status(QStringLiteral("Daten für Abgleich werden erfasst, bitte warten..."));
    c.model.progressMax = 2 * static_cast<int>(directories.size());
    c.model.progressPosition = 0;
    RegistryPass(c).unprotect(directories, true);
    const QStringList dummy = Registry::dummyRegistry();
    for (const QString& d : directories) {
        c.pump();
        const Status written = Registry::write(c.fs(), d, dummy);
        Registry::setProtected(c.fs(), d, true);
        if (!written) {
            c.endPhase();
            c.status(QStringLiteral("Reg-Datei konnte nicht geschrieben werden!"));
            c.setLocked(false);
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

#include "Resync.h"

#include "Registry.h"
#include "RegistryPass.h"

Resync::Resync(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions)
{
}

Resync::BackupChoice Resync::askForBackup()
{
    const Message::Button answer = m_questions.ask(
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
    m_questions.warn(QStringLiteral("Fehler!"),
                   QStringLiteral("Das FTP-Backup ist unvollständig. Der Abgleich wurde abgebrochen, "
                                  "auf dem Server wurde nichts verändert."));
    return false;
}

bool Resync::prepare()
{
    const std::optional<Structure> listed = RegistryPass(m_places, m_services, m_report, m_questions).listStructure();
    return listed && writeDummyRegistries(listed->folders);
}

bool Resync::writeDummyRegistries(const QStringList& directories)
{
    m_report.setLocked(true);
    m_report.setPhase(QStringLiteral(" Daten werden erfasst "));
    m_report.status(QStringLiteral("Daten für Abgleich werden erfasst, bitte warten..."));
    m_report.setProgressMax(2 * static_cast<int>(directories.size()));
    m_report.setProgress(0);
    RegistryPass(m_places, m_services, m_report, m_questions).unprotect(directories, true);
    const QStringList dummy = Registry::dummyRegistry();
    for (const QString& d : directories) {
        m_report.pump();
        const Status written = Registry::write(m_services.fs, d, dummy);
        Registry::setProtected(m_services.fs, d, true);
        if (!written) {
            m_report.endPhase();
            m_report.status(QStringLiteral("Reg-Datei konnte nicht geschrieben werden!"));
            m_report.setLocked(false);
            m_questions.warn(QStringLiteral("Fehler!"),
                   QStringLiteral(
                       "Die Reg-Datei im Verzeichnis\n%1\nkonnte nicht geschrieben werden (%2).\n"
                       "Der Abgleich wurde abgebrochen.")
                       .arg(d, written.error));
            return false;
        }
        m_report.advance();
    }
    m_report.endPhase();
    m_report.setLocked(false);
    return true;
}

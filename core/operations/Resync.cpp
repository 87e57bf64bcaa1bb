#include "Resync.h"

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

// Replacing what the server holds after a backup that missed something could lose what only
// the server holds. "Abbrechen" in the folder chooser leaves the asked-for backup unmade: the re-sync ends.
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

/*
 * Asks the user, has RegistryPass list and lock the site, makes the registries writable and
 * deletes them folder by folder. The structure from begin() drives both loops, and the lock that
 * begin() set is lifted here at the end. Registries that could not be deleted are gathered on the
 * way and reported after the phase.
 */
#include "RegistryRemoval.h"

#include "FileSystem.h"
#include "Registry.h"
#include "RegistryPass.h"

RegistryRemoval::RegistryRemoval(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions) {}

bool RegistryRemoval::run()
{
    if (m_questions.ask(QStringLiteral("Reg-Dateien entfernen?"),
              QStringLiteral("Sind Sie sicher, dass Sie die Reg-Dateien entfernen wollen?"),
              Message::Icon::Question, Message::Yes | Message::No, Message::No)
        != Message::Yes)
        return false;
    RegistryPass pass(m_places, m_services, m_report, m_questions);
    const std::optional<Structure> listed = pass.begin(QStringLiteral(" Lösche Reg-Daten "),
                                                       QStringLiteral("Reg-Dateien werden gelöscht, bitte warten..."));
    // The user did agree, so this is not the declined case; begin() set no lock that would have to
    // be lifted.
    if (!listed)
        return true;
    // Has to come before the deletions, since Windows refuses to delete a read-only file. It fills
    // the first half of the bar: 5 of 10 steps with 5 folders.
    pass.unprotect(listed->folders, true);
    QStringList kept;
    for (const QString& d : listed->folders) {
        m_report.pump();
        const QString path = Registry::registryPath(d, m_services.fs.separator());
        // One that is gone already is removed.
        if (const Status removed = m_services.fs.removeFile(path); !removed && m_services.fs.isFile(path))
            kept.append(QStringLiteral("Reg-Datei nicht entfernt: %1 (%2)").arg(path, removed.error));
        m_report.advance();
    }
    m_report.endPhase();
    for (const QString& line : std::as_const(kept))
        m_report.memo(line);
    m_report.status(kept.isEmpty() ? QStringLiteral("Reg-Dateien wurden entfernt, Webkiste ist deaktiviert!")
                            : QStringLiteral("Nicht alle Reg-Dateien konnten entfernt werden!"));
    m_report.setLocked(false);
    return true;
}

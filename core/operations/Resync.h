#pragma once

#include "Backup.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"

#include <QString>

// "HomePage neu abgleichen", from the menu and from the hint window of a missing registry
// alike: asks for a backup, writes a dummy registry into every directory, so that the change
// search finds the whole site new and the server directory to be emptied. The backup, the search
// and the update run that sends what it found are operations of their own, which the caller
// starts between these steps. A step that fails or is answered "Abbrechen" ends it there.
class Resync
{
public:
    Resync(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    enum class BackupChoice { Wanted, NotWanted, Cancelled };
    BackupChoice askForBackup();
    // Whether the re-sync goes on after the backup it asked for: not when the backup was
    // started and is not complete (said to the user), nor when it never began.
    bool goesOnAfter(Backup::Outcome backup);
    // Lists the structure and writes the dummy registries; false, reported, when not done.
    bool prepare();

private:
    bool writeDummyRegistries(const QStringList& directories);

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
};

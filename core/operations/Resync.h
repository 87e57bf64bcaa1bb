#pragma once

#include "Backup.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"

#include <QString>

// "HomePage neu abgleichen", from the menu and from the hint window of a missing registry
// alike: asks for a backup first. The backup, the check of the server that finds what to send
// (every file of the site, what the site does not hold to be removed after the uploads) and the
// update run that sends it are operations of their own, which the caller starts between these
// steps. A step that fails or is answered "Abbrechen" ends it there, with nothing changed.
class Resync
{
public:
    Resync(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    enum class BackupChoice { Wanted, NotWanted, Cancelled };
    BackupChoice askForBackup();
    // Whether the re-sync goes on after the backup it asked for: not when the backup was
    // started and is not complete (said to the user), nor when it never began.
    bool goesOnAfter(Backup::Outcome backup);

private:
    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
};

#pragma once

#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"
#include "StructureListing.h"

#include <QStringList>

#include <optional>

// What the passes over every registry share (creation, removal, the re-sync's dummies): the
// structure listing without the registry check, the lock, and unprotecting the registries.
class RegistryPass
{
public:
    RegistryPass(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    // Lists the structure without the registry check; nothing, reported, when the local
    // directory is missing.
    std::optional<Structure> listStructure(StructureListing::Entries entries = StructureListing::Entries::Discard);
    // Lists the structure and starts a locked pass over its directories, with a phase caption
    // and status text; nothing when there is nothing to work on.
    std::optional<Structure> begin(const QString& phase, const QString& statusText,
                                   StructureListing::Entries entries = StructureListing::Entries::Discard);
    // Makes every directory's registry writable; `advance` moves the bar one step for each.
    void unprotect(const QStringList& directories, bool advance);
    void protect(const QStringList& directories);

private:
    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
};

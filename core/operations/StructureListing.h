#pragma once

#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"
#include "Structure.h"

#include <QStringList>

// The structure listing: the local directory and every folder below it, into the structure
// list. When the root holds no registry it shows the hint window (unless told not to) and
// returns what the user chose there, for the caller to start.
class StructureListing
{
public:
    StructureListing(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    enum class RegistryCheck { On, Off };
    // Keep: every folder is read with its entries' times, and the entries are kept in the
    // structure for the operation that reads every folder next.
    enum class Entries { Discard, Keep };
    // Listed; Unusable: the local directory is missing or its path holds a blank (reported);
    // HintShown: the root held no registry, and the hint window was shown (what the user chose
    // there is the caller's to start); LeftOutUnreadable: the patterns of what the user leaves
    // out cannot be read (reported).
    enum class Outcome { Listed, Unusable, HintShown, LeftOutUnreadable };
    struct Result
    {
        Outcome outcome = Outcome::Listed;
        RegistryHintChoice hintChoice = RegistryHintChoice::Cancel;
        // Listed or HintShown: what was listed.
        Structure structure = {};
    };
    Result run(RegistryCheck check = RegistryCheck::On, Entries entries = Entries::Discard);

    // The hint window's explanation of why the registries are needed.
    static QStringList registryHintText();
    // The hint window's line above that text: what "HP neu Abgleichen" does to the server folder.
    static QString resyncHintLine(const QString& serverDirectory);

private:
    // False, reported, when the local directory is missing or its path holds a blank.
    bool checkLocalDirectory(const QString& root);
    // False, reported, when the patterns of what the user leaves out cannot be read.
    bool readLeftOut(const QString& root, Structure& structure);
    void listFolders(Structure& structure, Entries entries);
    bool rootHoldsRegistry(const Structure& structure) const;
    RegistryHintChoice showRegistryHint();

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
};

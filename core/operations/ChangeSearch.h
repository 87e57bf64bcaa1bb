#pragma once

#include "ChangeSet.h"
#include "FileSystem.h"
#include "IgnoreRules.h"
#include "MainView.h"
#include "NameCheck.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"
#include "StructureListing.h"

#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

// What a change search came to: the change set it found, or nothing when it did not run (the
// local directory is unusable, and the user was told; or its root held no registry, and the hint
// window stood in for the search: what the user chose there is the caller's to start).
struct SearchOutcome
{
    std::optional<ChangeSet> changes;
    RegistryHintChoice registryHint = RegistryHintChoice::Cancel;
    // The local directory is another project's too, and its registries were last recorded for
    // that one (names joined with ", "): they say what that project's server holds, and the
    // changes found are measured against it, not against this project's server.
    std::optional<QString> recordedForOther = {};
    // The folders of the site the search compared (the local directory first, then depth first).
    QStringList folders;
};
struct FolderComparison;

// "Suche Änderungen": compares every directory of the structure with its registry and finds
// the changes (folders to make, files to upload, folders to remove, files to delete), then
// checks the new names and reports. The change set it returns is the window's to show and the
// caller's to keep and send: the caller says whose it is and of which moment.
class ChangeSearch
{
public:
    ChangeSearch(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    SearchOutcome run(StructureListing::RegistryCheck check = StructureListing::RegistryCheck::On);

    // The search passes over work whose outcome it knows (comparing a directory whose registry
    // holds line for line what it would record now, a second look into a new folder whose
    // registry recorded nothing, removing repeats where none can be) and compares times only
    // among entries of the same name. Switched off, it does it all and compares every pair:
    // tests compare both ways.
    static inline bool takesShortcuts = true;

private:
    bool search();
    // False when the search must not run: the listing showed the hint window, or the local
    // directory is unusable (then the user is told).
    bool checkLocalDirectory(const StructureListing::Result& listing);
    void begin(const QStringList& directories);
    void compareDirectory(const QString& directory, bool isRoot);
    // A directory's entries (links to folders left out) and the names of its links to folders.
    struct Contents
    {
        std::vector<DirEntry> entries;
        QStringList folderLinks;
    };
    std::optional<Contents> lookInto(const QString& directory);
    // What the comparison found in a directory goes to the change lists; removals and renames
    // only where the directory has a registry.
    void addChanges(const QString& directory, bool hasRegistry, const FolderComparison& found);
    int offsetWhenRecorded(const std::vector<DirEntry>& entries) const;
    void checkFolderLinks(const QString& directory, const QStringList& links);
    void findCaseTwins(const QString& directory, const std::vector<DirEntry>& entries);
    // Nothing when the registry is missing, cannot be read or is damaged.
    std::optional<QStringList> readRegistry(const QString& directory);
    // Keeps what the search saw in a directory whose registry must be rewritten after a run.
    void remember(const QString& directory, const QStringList& lines);
    void keepChangedFilesOutOfDeletions();
    void end(const QStringList& directories);
    void expandNewFolders();
    void removeRepeats();
    void show();
    void report();

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    int m_utcOffset = 0;
    std::optional<QString> m_recordedForOther;
    // Directories whose registry recorded nothing: all they hold is among the changes already.
    QSet<QString> m_everythingNew;
    // Directories whose registry the search found writable.
    QStringList m_unprotectedRegistries;
    // Whether the change lists can hold an item twice (letter case aside).
    bool m_mayRepeat = false;
    ChangeSet m_changes;
    // What the listing found, the entries it kept given up as each folder is compared.
    Structure m_structure;
    // What the search found unusable itself: names that differ only in letter case, links to
    // folders outside the local directory.
    QList<NameProblem> m_problems;
    QString m_canonicalRoot;
};

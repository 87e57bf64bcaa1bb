#pragma once

#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "SearchRecord.h"
#include "Services.h"
#include "Status.h"
#include "Structure.h"

#include <QList>
#include <QStringList>

struct NameProblem;

// "Reg-Dateien neu anlegen": a registry for every directory of the structure, recording what
// the directory holds now; at the end of an update run, what its change search saw. All are staged beside the old ones first and put in place only when
// all could be written, so a failure leaves the earlier registries as they were.
class RegistryCreation
{
public:
    RegistryCreation(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    // From the menu: asked first. From the hint window of a missing registry: no question.
    // Both record what the directories hold now.
    enum class Trigger { Menu, RegistryHint };
    // False when the user declined: the registries are as they were. Otherwise whatever a
    // search found is measured against registries that changed, or may have.
    bool run(Trigger trigger);
    // At the end of an error-free update run: records what its change search saw. False when
    // the registries could not all be written (the user was told).
    bool record(const SearchRecord& search);

private:
    bool create();
    bool confirm();
    // Whether the registries record a search (at the end of an update run).
    bool recordsSearch() const { return m_search != nullptr; }
    // Names in the directories that a registry, written in Windows-1252, would store as another
    // name; such a registry would name what is not there.
    QList<NameProblem> findUnrecordableNames(const QStringList& directories) const;
    void reportUnrecordableNames(const QList<NameProblem>& problems);
    QStringList recordedDirectories(const QStringList& structure) const;
    QByteArray registryOf(const QString& directory, int utcOffset);
    // The first failure, with the directory it happened in.
    struct Failure
    {
        Status status;
        QString directory;
    };
    Failure stage(const QStringList& directories, bool protect);
    Failure putInPlace(const QStringList& directories);
    void discardStaged(const QStringList& directories);
    Status removeLeftover(const QString& directory);
    void reportFailure(const Failure& failure);
    void reportSuccess();

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    const SearchRecord* m_search = nullptr;
    // What the listing found; the entries it kept are given up as each registry is made.
    Structure m_structure;
    qsizetype m_staged = 0;
    QStringList m_replaced;
};

#pragma once

#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"

// "Reg-Dateien entfernen": deletes the registry of every directory of the structure.
class RegistryRemoval
{
public:
    RegistryRemoval(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions);

    // False when the user declined: the registries are as they were.
    bool run();

private:
    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
};

#pragma once

#include <QString>

// What the structure listing found out about the local directory (MainState::localDirStatus).
namespace LocalDirStatus {
constexpr int Valid = 0;
constexpr int HasBlank = 1;        // its path holds a blank
constexpr int Missing = 2;         // it does not exist
constexpr int RegistryMissing = 3; // its root holds no registry: the hint window was shown
} // namespace LocalDirStatus

// Why the registries are created (MainState::registryCreateMode).
namespace RegistryCreateMode {
constexpr int Ask = 0;         // by the user: asked first
constexpr int AfterUpdate = 1; // at the end of an error-free update run
constexpr int FromHint = 2;    // from the hint window of a missing registry
} // namespace RegistryCreateMode

// The main window's shared variables; flags hold 0 or 1.
struct MainState
{
    QString startDirectory;
    QString serverAddress, serverDirectory, userName, password;
    int projectsLoaded = 0;
    int localDirStatus = LocalDirStatus::Valid;
    int busy = 0;
    int registryCreateMode = RegistryCreateMode::Ask;
    int suppressRegistryCheck = 0;
    int skipNextSearch = 0;
    int resyncFromHint = 0;
    int resyncRunning = 0;
    int invalidNamesFound = 0;
    int clearServerDir = 0;
    int changesFound = 0;
    int compactMode = 0;
    int silentSave = 0;
};

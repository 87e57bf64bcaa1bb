#pragma once

#include <QString>

// What the structure listing found out about the local directory (MainState::localDirStatus).
namespace LocalDirStatus {
constexpr int Valid = 0;
constexpr int HasBlank = 1;        // its path holds a blank
constexpr int Missing = 2;         // it does not exist
constexpr int RegistryMissing = 3; // its root holds no registry: the hint window was shown
} // namespace LocalDirStatus

// The session of the main window: the selected project's server settings, the view, the lock,
// and what the last structure listing found. Operations hand each other nothing through it:
// what one decides for another is a parameter or a result.
struct MainState
{
    QString startDirectory;
    QString serverAddress, serverDirectory, userName, password;
    int projectsLoaded = 0;
    int localDirStatus = LocalDirStatus::Valid;
    int busy = 0;
    int compactMode = 0;
};

#pragma once

#include <QString>

// The main window's shared variables; flags hold 0 or 1.
struct MainState
{
    QString startDirectory;
    QString serverAddress, serverDirectory, userName, password;
    int projectsLoaded = 0;
    int localDirStatus = 0;
    int busy = 0;
    int registryCreateMode = 0;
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

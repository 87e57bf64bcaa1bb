#pragma once

#include "MainView.h"

// What the main window's menu entries ask for; a disabled one does nothing.
enum class Command {
    Quit, CompactView, DetailedView, CreateRegistries, RemoveRegistries, ProjectSettings,
    DownloadBackup, ResyncHomepage, RefreshStructure, Help, About, LeftOut
};

// How one operation starts another: the main controller runs them. Menu entries go through
// `trigger`, which does nothing while the entry is disabled.
class Commands
{
public:
    virtual ~Commands() = default;

    virtual void trigger(Command command) = 0;
    // What the hint window of a missing registry offers: creating the registries, or the re-sync.
    virtual void answerRegistryHint(RegistryHintChoice choice) = 0;
    virtual void openProjectSettings() = 0;
    virtual void showTransferLog() = 0;
};

#pragma once

// What the main window's menu entries ask for; a disabled one does nothing.
enum class Command {
    Quit, CompactView, DetailedView, CreateRegistries, RemoveRegistries, ProjectSettings,
    DownloadBackup, ResyncHomepage, RefreshStructure, Help, About
};

// How one operation starts another: the main controller runs them. Menu entries go through
// `trigger`, which does nothing while the entry is disabled.
class Commands
{
public:
    virtual ~Commands() = default;

    virtual void trigger(Command command) = 0;
    virtual void searchChanges() = 0;
    virtual void runUpdate() = 0;
    // False when a backup was started and is incomplete (no connection, or errors).
    virtual bool downloadBackup() = 0;
    virtual void openProjectSettings() = 0;
    virtual void showTransferLog() = 0;
};

#pragma once

// What the main window's menu entries ask for; a disabled one does nothing.
enum class Command {
    Quit, CompactView, DetailedView, CreateRegistries, RemoveRegistries, ProjectSettings,
    DownloadBackup, ResyncHomepage, CheckServer, RefreshStructure, Help, About, LeftOut
};

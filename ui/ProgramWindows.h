#pragma once

#include "MainController.h"

#include <memory>

class AboutDialog;
class HelpWindow;
class MainWindow;
class NamingHintDialog;
class ProjectSettingsDialog;
class RegistryHintDialog;
class TransferLogWindow;

// The program's seven windows over the services the caller made, created in the order of the
// program's start: the main window, the registry hint, the settings window's logic (which loads
// the project file), then the other windows. The main window owns the others as its children.
class ProgramWindows
{
public:
    explicit ProgramWindows(Services services);
    // The application's name, icon, look and font, before any window is made.
    static void setUpApplication();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Shows the main window centred on its screen and lets the logic take over, as at start.
    void show();

    MainController& controller() const;
    MainWindow& mainWindow() const { return *m_mainWindow; }
    ProjectSettingsDialog& projectSettingsDialog() const { return *m_projectSettingsDialog; }
    RegistryHintDialog& registryHintDialog() const { return *m_registryHintDialog; }
    AboutDialog& aboutDialog() const { return *m_aboutDialog; }
    TransferLogWindow& transferLogWindow() const { return *m_transferLogWindow; }
    NamingHintDialog& namingHintDialog() const { return *m_namingHintDialog; }
    HelpWindow& helpWindow() const { return *m_helpWindow; }

private:
    std::unique_ptr<MainWindow> m_mainWindow;
    ProjectSettingsDialog* m_projectSettingsDialog = nullptr;
    RegistryHintDialog* m_registryHintDialog = nullptr;
    AboutDialog* m_aboutDialog = nullptr;
    TransferLogWindow* m_transferLogWindow = nullptr;
    NamingHintDialog* m_namingHintDialog = nullptr;
    HelpWindow* m_helpWindow = nullptr;
};

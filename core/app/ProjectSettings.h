#pragma once

#include "ProjectFile.h"

#include <QStringList>

#include <array>
#include <functional>

class FileSystem;
class MainView;

// The logic of the project settings window: it owns the project file for the whole run, edits
// the count and the six values of each slot, checks and saves them.
class ProjectSettings
{
public:
    using Field = ProjectFile::Field;

    ProjectSettings(ProjectFile& file, FileSystem& fs, MainView& view);

    // Towards the main window: the new project names with the index to select, and reloading
    // the selected project when the window closes.
    std::function<void(const QStringList& names, int index)> namesChanged;
    std::function<void()> closed;
    // The projects were saved from the window.
    std::function<void()> saved;

    ProjectFile& file() { return m_file; }

    void loadProjects();
    void open();
    void selectProject(int index);
    // The arrows of the count: +1 or -1, within the control's minimum and maximum.
    void stepCount(int delta);
    void countChanged();
    void nameFieldClicked();
    // A field's text changed, typed or set by the window.
    void setField(Field field, const QString& text);
    void chooseLocalDirectory();
    // Checked: "Übernehmen", the fields checked and taken over. Silent: a save the program
    // makes on its own (the view flag), of the fields as they are.
    enum class Save { Checked, Silent };
    void save(Save how = Save::Checked);
    void close();

    // What the window shows.
    std::array<QString, 6> fields;
    QStringList comboItems{QString()};
    int comboIndex = -1;
    QString countText = QStringLiteral("1");
    int upDownMinimum = 1, upDownMaximum = 10, upDownPosition = 1;
    bool upDownEnabled = true;
    bool button2Enabled = true;
    int settingsEdited = 0;

private:
    void hint(const QString& text, bool warning = false);
    void showSlot(int slot);
    // Sets entries 0..count-1 from the slot names; false when a name cannot be read.
    bool rebuildNames(int count);
    void nameReadFailure();
    // The checks of "Übernehmen": false, with a hint, when a field is unusable; the server
    // directory is corrected to "/…/".
    bool checkFields();
    void correctServerDirectory();
    void storeFields();
    void hintAtSharedLocalDirectory();

    ProjectFile& m_file;
    FileSystem& m_fs;
    MainView& m_view;
};

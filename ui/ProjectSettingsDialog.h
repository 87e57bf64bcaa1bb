#pragma once

#include "ProjectSettings.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The project settings window.
class ProjectSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    ProjectSettingsDialog(ProjectSettings& settings, QWidget* parent);
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // The controls' handlers, each named after what it answers.
    void onProjectChosen();
    void onProjectCountStepped(int step); // +1 for the upper arrow, -1 for the lower one
    void onChooseLocalDirectoryClicked();
    void onFieldClicked();
    void onApplyClicked();
    void onCloseClicked();

    template <typename Steps> void run(Steps steps);

    ProjectSettings& m_settings;
    QComboBox* m_projectChoice;
    QLabel* m_projectCount;
    QToolButton *m_countUpButton, *m_countDownButton;
    QWidget* m_projectCountStepper;
    // In the order of ProjectFile::Field.
    std::array<QLineEdit*, 6> m_fields;
    QToolButton* m_chooseLocalDirectoryButton;
    QPushButton *m_applyButton, *m_closeButton;
};

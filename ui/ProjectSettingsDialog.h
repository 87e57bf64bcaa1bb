#pragma once

#include "ProjectSettings.h"

#include <QDialog>

#include <array>

class QComboBox;
class QGroupBox;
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
    // The controls' handlers, each named after its control and the event.
    void ComboBox1Select();
    void UpDown1Click(int step); // +1 for the upper arrow, -1 for the lower one
    void SpeedButton1Click();
    void Edit1Click();
    void Button1Click();
    void Button2Click();

    template <typename Steps> void run(Steps steps);

    ProjectSettings& m_settings;
    QComboBox* ComboBox1;
    QLabel *StaticText1, *StaticText2, *StaticText3;
    QToolButton *upButton, *downButton;
    QWidget* UpDown1;
    std::array<QLineEdit*, 6> m_edits;
    QToolButton* SpeedButton1;
    QGroupBox* GroupBox1;
    QPushButton *Button1, *Button2;
};

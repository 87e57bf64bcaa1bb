/*
 * Declares a settings dialog that works directly on a ProjectSettings object owned elsewhere and
 * holds plain pointers to its controls.
 */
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
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    TForm2(ProjectSettings& settings, QWidget* parent);
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    template <typename Handler> void run(Handler handler);

    // Held by reference, so the settings must outlive the window.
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

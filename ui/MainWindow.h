#pragma once

#include "MainController.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
class QCheckBox;
class QFileDialog;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStringListModel;
class QToolButton;
class AboutDialog;
class HelpWindow;
class NamingHintDialog;
class ProjectSettingsDialog;
class RegistryHintDialog;
class TransferLogWindow;

// The main window: shows the logic's model, forwards clicks and answers its questions.
class MainWindow : public QMainWindow, public MainView
{
    Q_OBJECT

public:
    MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainController& controller() { return m_controller; }
    // The secondary windows, created by the start-up in their order.
    void setWindows(RegistryHintDialog* registryHint, ProjectSettingsDialog* projectSettings, AboutDialog* about,
                    TransferLogWindow* transferLog, NamingHintDialog* namingHint, HelpWindow* help);

    // Shows the model's present state in every control.
    void refresh();

    // Lets another view answer the message boxes and the folder and file choosers in place of
    // the dialogs, so that tests can script the answers; nullptr (the default) shows the dialogs.
    void answerQuestionsWith(MainView* answers) { m_answers = answers; }
    // The dialog that shows a question of the logic; ask() runs it.
    static std::unique_ptr<QMessageBox> messageBox(const Message::Box& box, QWidget* parent);

    // MainView
    void processEvents() override;
    Message::Button ask(const Message::Box& box) override;
    std::optional<QString> chooseFolder(const FolderChoice& choice) override;
    // The folder chooser that chooseFolder() runs.
    static std::unique_ptr<QFileDialog> folderDialog(const FolderChoice& choice, QWidget* parent);
    std::optional<QString> chooseSaveFile(const QString& caption, const QString& filter) override;
    RegistryHintChoice showRegistryHint() override;
    void showNamingHint() override;
    void showProjectSettings() override;
    void showAbout() override;
    void showTransferLog() override;
    void showHelp() override;
    void closeMainWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls' handlers, each named after its control and the event.
    void CBProjectSelect();
    void Button1Click();
    void Button2Click();
    void AbbrechenClick();
    void Button3Click();
    void Button4Click();
    void SperrenClick();
    void CheckBox1Click();
    void CheckBox2Click();
    void SpeedButton1Click();
    void Edit1Change();
    void Beenden1Click();
    void Kompackt1Click();
    void Deteils1Click();
    void RegDateienneuanlegen1Click();
    void RegDateienentfernen1Click();
    void FTPServer1Click();
    void HomePagekomplettHerunterladen1Click();
    void HomePageAbgleichen1Click();
    void Strukturaktuallisieren1Click();
    void Hilfe2Click();
    void ber1Click();

    using Handler = void (MainWindow::*)();
    template <typename Steps> void run(Steps steps);
    // What a control's signal calls: the handler, then the window shows the model anew.
    auto handle(Handler handler);
    QAction* addEntry(QMenu* menu, const QString& name, const QString& caption, Handler handler);
    QListView* makeList(QWidget* parent, const QString& name, QRect geometry);
    void showList(QListView* view, const ItemList& list, quint64& shownVersion);

    MainController m_controller;
    MainView* m_answers = nullptr;
    bool m_shown = false;
    ProjectSettingsDialog* m_projectSettingsDialog = nullptr;
    RegistryHintDialog* m_registryHintDialog = nullptr;
    AboutDialog* m_aboutDialog = nullptr;
    TransferLogWindow* m_transferLogWindow = nullptr;
    NamingHintDialog* m_namingHintDialog = nullptr;
    HelpWindow* m_helpWindow = nullptr;

    QComboBox* CBProject;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Sperren;
    // In place of Button2 while a transfer runs.
    QPushButton* Abbrechen;
    QCheckBox *CheckBox1, *CheckBox2;
    QLabel *StaticText1, *StaticText2, *StaticText3;
    QProgressBar *ProgressBar1, *ProgressBar2;
    QGroupBox *ProgressBar, *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4;
    QPlainTextEdit* Memo1;
    QLineEdit* Edit1;
    QToolButton* SpeedButton1;
    QListView *ListBox1, *ListBox2, *ListBox3, *ListBox4, *ListBox9;
    QAction *Beenden1, *Kompackt1, *Deteils1, *RegDateienneuanlegen1, *RegDateienentfernen1, *FTPServer1,
        *HomePagekomplettHerunterladen1, *HomePageAbgleichen1, *Strukturaktuallisieren1, *Hilfe2, *ber1;
    QMenu* Verbindungen1 = nullptr;
    quint64 m_shownLists[5] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    quint64 m_memoGeneration = ~0ull;
    qsizetype m_memoShown = 0;
    QStringList m_shownNames;
};

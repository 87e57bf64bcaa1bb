#pragma once

#include "MainController.h"

#include <QElapsedTimer>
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
class LeftOutDialog;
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

    // Shows the model's present state in every control, at once. Only what differs from what a
    // control shows is set.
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
    void showLeftOut() override;
    void showTransferLog() override;
    void showHelp() override;
    void closeMainWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls' handlers, each named after what it answers. The menu entries have none:
    // each triggers its command (see the menu table in the source).
    void onProjectChosen();
    void onSearchClicked();
    void onUpdateClicked();
    void onCancelClicked();
    void onTransferLogClicked();
    void onProjectSettingsClicked();
    void onLockClicked();
    void onDetailsClicked();
    void onLocalDirectoryEditableClicked();
    void onChooseLocalDirectoryClicked();
    void onLocalDirectoryEdited();

    using Handler = void (MainWindow::*)();
    template <typename Steps> void run(Steps steps);
    // What a control's signal calls: the handler, then the window shows the model anew.
    auto handle(Handler handler);
    // The parts of the window, made by the constructor in this order.
    void makeControls(QWidget* client);
    void makeActivityGroup(QWidget* client);
    void makeChangeLists(QWidget* client);
    void makeMenus();
    void makeTransferConnectionsMenu(QMenu* settingsMenu);
    void makeKeys();
    void connectControls();
    QListView* makeList(QWidget* parent, const char* name, QRect geometry, const QString& toolTip = {});
    void showList(QListView* view, const ItemList& list, quint64& shownVersion);
    // What refresh() shows: the state of the controls, then what moves while an operation runs
    // (status line, memo, phase caption, bars, log counter, FTP log window).
    void showState();
    void showProgress();

    MainController m_controller;
    MainView* m_answers = nullptr;
    bool m_shown = false;
    ProjectSettingsDialog* m_projectSettingsDialog = nullptr;
    RegistryHintDialog* m_registryHintDialog = nullptr;
    AboutDialog* m_aboutDialog = nullptr;
    TransferLogWindow* m_transferLogWindow = nullptr;
    NamingHintDialog* m_namingHintDialog = nullptr;
    HelpWindow* m_helpWindow = nullptr;
    LeftOutDialog* m_leftOutDialog = nullptr; // made when first shown

    QComboBox* m_projectChoice;
    QPushButton *m_projectSettingsButton, *m_searchButton, *m_updateButton, *m_transferLogButton, *m_lockButton;
    // In place of the update button while a transfer runs.
    QPushButton* m_cancelButton;
    QCheckBox *m_detailsCheck, *m_localDirectoryEditableCheck;
    QLabel *m_statusLine, *m_logCounter;
    QGroupBox* m_phaseGroup; // its title tells the phase
    QProgressBar *m_phaseProgress, *m_transferProgress;
    QGroupBox *m_localGroup, *m_serverGroup;
    QPlainTextEdit* m_activityMemo;
    QLineEdit* m_localDirectoryField;
    QToolButton* m_chooseLocalDirectoryButton;
    QListView *m_foldersToCreateList, *m_foldersToRemoveList, *m_filesToUploadList, *m_filesToDeleteList;
    QListView* m_structureList;
    // The menu table's entries, in the table's order.
    QList<QAction*> m_menuActions;
    quint64 m_shownLists[5] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
    // Since what moves was last shown; while an operation runs it is shown a few times a second.
    QElapsedTimer m_progressShown;
    quint64 m_memoGeneration = ~0ull;
    qsizetype m_memoShown = 0;
    QStringList m_shownNames;
};

#pragma once

#include "FtpClient.h"
#include "MainState.h"
#include "MainView.h"
#include "ProjectFile.h"
#include "ProjectSettings.h"
#include "TimeText.h"
#include "TransferLog.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

class DataProtection;
class FileSystem;
class SettingsStore;

// The items of one list box. The windows show them anew only when `version` changed, which
// happens when an operation publishes the list, not at every item.
struct ItemList
{
    QStringList items;
    quint64 version = 0;
    void publish() { ++version; }
    void clear()
    {
        items.clear();
        publish();
    }
};

// What the main window shows, kept by the logic and mirrored by the window.
struct MainWindowModel
{
    QString caption = QStringLiteral("Webkiste      V1.2a");
    QStringList projectNames;
    int projectIndex = -1;
    QString statusText; // StaticText2
    QStringList memo{QStringLiteral("Memo1")};
    quint64 memoGeneration = 0;
    QString phaseCaption; // the group box "ProgressBar"
    int progressMax = 100, progressPosition = 0;
    int progress2Max = 100, progress2Position = 0;
    QString edit1Text = QStringLiteral("C:\\Backuptest");
    bool edit1Alert = false; // red and bold
    QString button1Caption = QStringLiteral("Suche und Aktuallisiere");
    bool checkBox1 = true, checkBox2 = false;
    bool kompaktChecked = false, detailsChecked = false;
    QSize windowSize{735, 590};
    QString groupBox2Caption = QStringLiteral(" Lokal "), groupBox3Caption = QStringLiteral(" FTP ");
    bool listBox9Visible = true;
    ItemList listBox1, listBox2, listBox3, listBox4, listBox9;
    // The naming hint window's list of offending paths.
    QStringList namingHintPaths;

    struct Enabled
    {
        bool beenden = true, button1 = true, button2 = true, button4 = true;
        bool regDateienNeu = true, regDateienEntfernen = true, homePageAbgleichen = true;
        bool projekteinstellungen = true, strukturAktuallisieren = true, homePageHerunterladen = true;
        bool cbProject = true, edit1 = false, speedButton1 = false, checkBox2 = true;
    } enabled;
};

// The menu entries of the main window; a click on a disabled one does nothing.
enum class MenuEntry {
    Beenden1, Kompackt1, Deteils1, RegDateienneuanlegen1, RegDateienentfernen1, FTPServer1,
    HomePagekomplettHerunterladen1, HomePageAbgleichen1, Strukturaktuallisieren1, Hilfe2, ber1
};

// The services the logic uses, implemented by the platform or by tests.
struct Services
{
    FileSystem& fs;
    FtpClient& ftp;
    DataProtection& protection;
    SettingsStore& settings;
    TimeFormats formats;
    QString startDirectory;
};

// The logic of the main window and of every operation that starts from it. The windows only
// show `model()`, forward clicks and answer the questions of MainView.
class MainController
{
public:
    MainController(Services services, MainView& view);
    ~MainController();

    MainState& state() { return m_state; }
    MainWindowModel& model() { return m_model; }
    TransferLog& log() { return m_log; }
    ProjectSettings& settings() { return *m_settings; }
    ProjectFile& projectFile() { return *m_projectFile; }
    const TimeFormats& formats() const { return m_services.formats; }
    // The offset from UTC used for registry times; by default the one in force now.
    std::function<int()> utcOffset;

    // Start-up: creates the settings window's logic, which loads the project file.
    void createWindows();

    // Part of the main window.
    void FormShow();
    void FormActivate();
    // Whether the main window may close now; says why not.
    bool FormCloseQuery();
    void FormClose();
    void CBProjectSelect(int index);
    void setCheckBox1(bool ticked);
    void CheckBox1Click();
    void Kompackt1Click();
    void Deteils1Click();
    void SperrenClick();
    void setEdit1Text(const QString& text);
    void Edit1Change();
    void setCheckBox2(bool ticked);
    void CheckBox2Click();
    void SpeedButton1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Beenden1Click();
    void clickMenu(MenuEntry entry);
    bool isMenuEnabled(MenuEntry entry) const;

    // Registries and the structure listing.
    void Strukturaktuallisieren1Click();
    void RegDateienneuanlegen1Click();
    void RegDateienentfernen1Click();
    // The buttons of the missing-registry hint window.
    void registryHintCreate();
    void registryHintResync();
    static QStringList registryHintMemo();

    // The naming hint window's explanation.
    static QStringList namingHintExplanation();

    // FTP.
    enum class Wording { UpdateRun, Backup };
    bool ConnectAndVerify(Wording wording);
    enum class WalkResult { Complete, FolderFailed, ListingFailed };
    WalkResult ExpandServerFolders(const QString& statusText);
    void ShowTransferLog();
    void HomePagekomplettHerunterladen1Click();
    void HomePageAbgleichen1Click();

    // The FTP log window's "Löschen" and "Speichern" (path as chosen, ".txt" is appended).
    void clearTransferLog();
    Status saveTransferLog(const QString& chosenPath);

    // The local directory in use (Edit1), without a trailing separator.
    QString localRoot() const;

private:
    void status(const QString& text);
    void statusOnly(const QString& text);
    void memo(const QString& text);
    void setLocked(bool locked);
    // Lets the window process pending events, at most every few dozen milliseconds.
    void pump();
    MessageButton ask(const QString& caption, const QString& text, MessageIcon icon, int buttons,
                      MessageButton defaultButton);
    void markLocalDirectoryInvalid();
    void applyWindowSize();
    int currentUtcOffset() const;

    // Change search parts.
    bool nameCheck();
    QStringList findInvalidNames() const;
    // Splits a local ChangeList item into relative directory (with separators at both ends)
    // and name; rootLength is the length of the local directory text the item starts with.
    static bool splitLocalItem(const QString& item, qsizetype rootLength, QString& rel, QString& name);
    QString serverPathOf(const QString& directory) const;

    // Registry passes: the listing without the registry check (false, reported, when the
    // local directory is missing), and the start of a locked pass over its directories.
    bool listForRegistryPass();
    std::optional<QStringList> beginRegistryPasses(const QString& phase, const QString& statusText);
    void unprotectRegistries(const QStringList& directories, bool advance);

    // The update run's and the backup's shared steps.
    Status enterServerDirectory(const QString& path);
    void closeConnection();
    void offerTransferLog();

    Services m_services;
    MainView& m_view;
    MainState m_state;
    MainWindowModel m_model;
    TransferLog m_log;
    std::unique_ptr<ProjectFile> m_projectFile;
    std::unique_ptr<ProjectSettings> m_settings;
    bool m_activated = false;
    // ChangeList items whose kind the last search saw in the file system, so that the name
    // check need not look again.
    QSet<QString> m_seenFiles, m_seenFolders;
    QElapsedTimer m_pumpTimer;
};

/*
 * Keeps the main window's model in step with the selected project and the running operation.
 * FormShow copies the project record into the state the FTP operations read, and runs again after
 * a project change or when the settings window closes. Operations lock the window through
 * setLocked, which derives the enabled flags from the busy state, and long loops call pump to keep
 * it responsive. Menu clicks pass through clickMenu, which checks those flags first. createWindows
 * has to run before any handler that uses the settings window.
 */
#include "MainController.h"

#include "DataProtection.h"
#include "FileSystem.h"
#include "SettingsStore.h"

#include <QDateTime>

// The log takes its formats from the member, as the parameter has been moved from by then.
// m_services must therefore be declared before m_log.
MainController::MainController(Services services, MainView& view)
    : m_services(std::move(services)), m_view(view), m_log(m_services.formats)
{
    // FormCreate: the folder of the project file is the working directory at start.
    m_state.startDirectory = m_services.startDirectory;
    m_projectFile = std::make_unique<ProjectFile>(m_services.fs, m_services.protection,
                                                  m_state.startDirectory);
    // Scales a transfer to 0 to 1000, so 512 of 2048 bytes gives 250. An unknown or zero total
    // shows 0 and avoids a division by zero.
    m_services.ftp.onProgress = [this](qint64 done, qint64 total) {
        m_model.progress2Max = 1000;
        m_model.progress2Position = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
        pump();
    };
}

MainController::~MainController()
{
    // The callback holds this object's address, so it must not stay in the client after the
    // controller is gone.
    m_services.ftp.onProgress = nullptr;
}

void MainController::createWindows()
{
    m_settings = std::make_unique<ProjectSettings>(*m_projectFile, m_services.fs, m_state, m_view);
    m_settings->namesChanged = [this](const QStringList& names, int index) {
        m_model.projectNames = names;
        m_model.projectIndex = index;
    };
    m_settings->closed = [this] { FormShow(); };
    m_settings->FormCreate();
}

int MainController::currentUtcOffset() const
{
    // A utcOffset function, if set, takes the place of the system's offset. It has to answer in
    // seconds, as offsetFromUtc does.
    return utcOffset ? utcOffset() : QDateTime::currentDateTime().offsetFromUtc();
}

QString MainController::localRoot() const
{
    QString root = m_model.edit1Text;
    const QChar sep = m_services.fs.separator();
    // Callers use the length of the result to split paths, so closing separators are cut: "/web//"
    // becomes "/web". A lone separator stays, or the root would turn into an empty path.
    while (root.size() > 1 && root.endsWith(sep))
        root.chop(1);
    return root;
}

void MainController::status(const QString& text)
{
    m_model.statusText = text;
    m_model.memo.append(text);
}

void MainController::statusOnly(const QString& text)
{
    m_model.statusText = text;
}

void MainController::memo(const QString& text)
{
    m_model.memo.append(text);
}

void MainController::pump()
{
    // Loops call this for each entry, so events are handled at most about every 40 ms. The timer
    // restarts after the events, which keeps their own duration out of the interval.
    if (!m_pumpTimer.isValid() || m_pumpTimer.elapsed() >= 40) {
        m_view.processEvents();
        m_pumpTimer.restart();
    }
}

MessageButton MainController::ask(const QString& caption, const QString& text, MessageIcon icon,
                                  int buttons, MessageButton defaultButton)
{
    return m_view.ask({caption, text, icon, buttons, defaultButton});
}

void MainController::setLocked(bool locked)
{
    m_state.busy = locked ? 1 : 0;
    SperrenClick();
}

void MainController::markLocalDirectoryInvalid()
{
    m_model.edit1Alert = true;
}

// Loads the selected project.
void MainController::FormShow()
{
    // The names are read once; later calls keep the list and the selection and only reload the
    // record. Without a selection (-1) the first record is used.
    if (m_state.projectsLoaded == 0) {
        m_model.projectNames = m_projectFile->projectNames();
        m_model.projectIndex = 0;
        m_state.projectsLoaded = 1;
    }
    const int k = m_model.projectIndex < 0 ? 0 : m_model.projectIndex;
    const ProjectRecord project = m_projectFile->record(k);
    m_state.serverAddress = project.serverAddress;
    m_state.serverDirectory = project.serverDirectory;
    setEdit1Text(project.localDirectory);
    m_state.userName = project.userName;
    m_state.password = project.password;

    const QString view = m_projectFile->line(ProjectFile::kViewFlagLine);
    if (view == QLatin1String("true") || view == QLatin1String("false")) {
        setCheckBox1(view == QLatin1String("true"));
        // setCheckBox1 runs the handler only when the tick changes; this call applies the view
        // when it already matched.
        CheckBox1Click();
    }
    m_model.memo.clear();
    ++m_model.memoGeneration;
    // Has to follow the view handler, which may have switched the button on for changes found
    // earlier.
    m_model.enabled.button2 = false;
}

void MainController::FormActivate()
{
    // A window is activated each time it gets the focus; only the first time may restore the
    // stored project, or the current selection would be lost.
    if (m_activated)
        return;
    m_activated = true;
    const int v = m_services.settings.RegReadInteger(QStringLiteral("Webkiste"),
                                                     QStringLiteral("LastProject"), 0);
    // A stored index outside the list, for example after projects were removed, becomes "no
    // selection".
    m_model.projectIndex = v >= 0 && v < m_model.projectNames.size() ? v : -1;
    FormShow();
}

bool MainController::FormCloseQuery()
{
    // Ending the program in the middle of an operation could leave the site half updated.
    if (m_state.busy != 1)
        return true;
    ask(QStringLiteral("Hinweis!"), QStringLiteral("Bitte warten, bis der laufende Vorgang beendet ist."),
        MessageIcon::Warning, Ok, Ok);
    return false;
}

void MainController::FormClose()
{
    m_services.settings.RegWriteInteger(QStringLiteral("Webkiste"), QStringLiteral("LastProject"),
                                        m_model.projectIndex);
}

void MainController::CBProjectSelect(int index)
{
    m_model.projectIndex = index;
    FormShow();
}

void MainController::setCheckBox1(bool ticked)
{
    // The handler runs only on a real change, as in setEdit1Text and setCheckBox2.
    if (m_model.checkBox1 == ticked)
        return;
    m_model.checkBox1 = ticked;
    CheckBox1Click();
}

void MainController::applyWindowSize()
{
    m_model.windowSize = m_model.checkBox1 ? QSize(735, 590) : QSize(373, 185);
}

void MainController::CheckBox1Click()
{
    applyWindowSize();
    if (m_model.checkBox1) {
        m_model.kompaktChecked = false;
        m_model.detailsChecked = true;
        m_projectFile->setLine(ProjectFile::kViewFlagLine, QStringLiteral("true"));
        m_model.button1Caption = QStringLiteral("Suche Änderungen");
        m_state.compactMode = 0;
        if (m_state.changesFound == 1)
            m_model.enabled.button2 = true;
    } else {
        m_model.kompaktChecked = true;
        m_model.detailsChecked = false;
        m_projectFile->setLine(ProjectFile::kViewFlagLine, QStringLiteral("false"));
        m_model.button1Caption = QStringLiteral("Suche und Aktuallisiere");
        m_state.compactMode = 1;
        m_model.enabled.button2 = false;
    }
    // Set before the call, so that the settings window's handler finds it.
    m_state.silentSave = 1;
    m_settings->Button1Click();
}

void MainController::Kompackt1Click()
{
    setCheckBox1(false);
    // Repeated here because setCheckBox1 does nothing when the view is already compact; choosing
    // the entry still restores the window size.
    applyWindowSize();
}

void MainController::Deteils1Click()
{
    setCheckBox1(true);
    applyWindowSize();
}

void MainController::SperrenClick()
{
    auto& e = m_model.enabled;
    if (m_state.busy == 0 || m_state.busy == 1) {
        const bool on = m_state.busy == 0;
        e.beenden = e.button1 = e.button2 = e.button4 = on;
        // Unlocking must not bring this button back in the compact view, where CheckBox1Click
        // switched it off.
        if (on && m_state.compactMode == 1)
            e.button2 = false;
        e.regDateienNeu = e.regDateienEntfernen = e.homePageAbgleichen = on;
        e.projekteinstellungen = e.strukturAktuallisieren = e.homePageHerunterladen = on;
        e.cbProject = on;
        e.checkBox2 = on;
        // Locking closes the path field in any case; unlocking opens it only if checkBox2 is
        // ticked.
        if (!on) {
            e.edit1 = e.speedButton1 = false;
        } else if (m_model.checkBox2) {
            e.edit1 = e.speedButton1 = true;
        }
    }
}

void MainController::setEdit1Text(const QString& text)
{
    if (m_model.edit1Text == text)
        return;
    m_model.edit1Text = text;
    Edit1Change();
}

void MainController::Edit1Change()
{
    // A new path has not been checked yet, so the old result and the alert from
    // markLocalDirectoryInvalid are dropped.
    m_state.localDirStatus = 0;
    m_model.edit1Alert = false;
}

void MainController::setCheckBox2(bool ticked)
{
    if (m_model.checkBox2 == ticked)
        return;
    m_model.checkBox2 = ticked;
    CheckBox2Click();
}

void MainController::CheckBox2Click()
{
    m_model.enabled.edit1 = m_model.enabled.speedButton1 = m_model.checkBox2;
}

void MainController::SpeedButton1Click()
{
    const auto folder = m_view.chooseFolder(QStringLiteral("Lokales Verzeichnis wählen (temporär)"));
    if (!folder)
        return;
    if (folder->contains(QLatin1Char(' '))) {
        ask(QStringLiteral("Hinweis!"),
            QStringLiteral("Das Verzeichnis und alle Unterverzeichnisse dürfen keine Leerzeichen enthalten!"),
            MessageIcon::Warning, Ok, Ok);
        return;
    }
    setEdit1Text(*folder);
    // Goes through the menu, so the structure is read from the new path only while that entry is
    // enabled.
    clickMenu(MenuEntry::Strukturaktuallisieren1);
}

void MainController::Button3Click()
{
    ShowTransferLog();
}

void MainController::Button4Click()
{
    m_settings->FormShow();
    m_view.showProjectSettings();
}

void MainController::Beenden1Click()
{
    m_view.closeMainWindow();
}

bool MainController::isMenuEnabled(MenuEntry entry) const
{
    const auto& e = m_model.enabled;
    switch (entry) {
    case MenuEntry::Beenden1: return e.beenden;
    case MenuEntry::RegDateienneuanlegen1: return e.regDateienNeu;
    case MenuEntry::RegDateienentfernen1: return e.regDateienEntfernen;
    case MenuEntry::FTPServer1: return e.projekteinstellungen;
    case MenuEntry::HomePagekomplettHerunterladen1: return e.homePageHerunterladen;
    case MenuEntry::HomePageAbgleichen1: return e.homePageAbgleichen;
    case MenuEntry::Strukturaktuallisieren1: return e.strukturAktuallisieren;
    // These four stay available during a running operation.
    case MenuEntry::Kompackt1:
    case MenuEntry::Deteils1:
    case MenuEntry::Hilfe2:
    case MenuEntry::ber1: return true;
    }
    return false;
}

void MainController::clickMenu(MenuEntry entry)
{
    if (!isMenuEnabled(entry))
        return;
    switch (entry) {
    case MenuEntry::Beenden1: Beenden1Click(); break;
    case MenuEntry::Kompackt1: Kompackt1Click(); break;
    case MenuEntry::Deteils1: Deteils1Click(); break;
    case MenuEntry::RegDateienneuanlegen1: RegDateienneuanlegen1Click(); break;
    case MenuEntry::RegDateienentfernen1: RegDateienentfernen1Click(); break;
    case MenuEntry::FTPServer1: Button4Click(); break;
    case MenuEntry::HomePagekomplettHerunterladen1: HomePagekomplettHerunterladen1Click(); break;
    case MenuEntry::HomePageAbgleichen1: HomePageAbgleichen1Click(); break;
    case MenuEntry::Strukturaktuallisieren1: Strukturaktuallisieren1Click(); break;
    case MenuEntry::Hilfe2: m_view.showHelp(); break;
    case MenuEntry::ber1: m_view.showAbout(); break;
    }
}

void MainController::ShowTransferLog()
{
    // Done before the window opens, so that it shows the log without them.
    m_log.removePlaceholders();
    m_view.showTransferLog();
}

void MainController::clearTransferLog()
{
    m_log.clear();
    m_model.memo.clear();
    ++m_model.memoGeneration;
}

Status MainController::saveTransferLog(const QString& chosenPath)
{
    // The extension is added here, so the chosen path is expected without one.
    return m_services.fs.writeFile(chosenPath + QStringLiteral(".txt"), m_log.protocolText());
}

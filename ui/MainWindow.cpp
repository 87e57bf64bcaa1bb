/*
 * Shows the controller's model in the main window and passes the user's actions back to the
 * controller. Slots go through run(), which calls the controller and then refresh(), so the
 * controls follow the model and hold no state of their own that counts. During a long operation
 * the logic calls processEvents(), which updates the controls, limits how often progress is drawn
 * and lets events through, such as a click on cancel. The controller also uses this window to ask
 * questions, choose files and open the other windows. Those other windows are handed over by
 * setWindows(), which has to run before one of them is opened.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "HelpWindow.h"
#include "ItemListModel.h"
#include "LeftOutDialog.h"
#include "NamingHintDialog.h"
#include "ProjectSettingsDialog.h"
#include "RegistryHintDialog.h"
#include "TransferLogWindow.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <tuple>

namespace {

// Returns the pointer with its own type, so a control can be created, named, placed and assigned
// in one expression.
template <typename W> W* place(W* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* pushButton(QWidget* parent, const char* name, QRect geometry, const QString& caption)
{
    return place(new QPushButton(caption, parent), name, geometry);
}

QLabel* sunkenText(QWidget* parent, const char* name, QRect geometry, const QString& text)
{
    auto* label = place(new QLabel(text, parent), name, geometry);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QProgressBar* progressBar(QWidget* parent, const char* name, QRect geometry)
{
    auto* bar = place(new QProgressBar(parent), name, geometry);
    bar->setTextVisible(false);
    bar->setValue(0);
    return bar;
}

// The menu bar, entry by entry in the order shown: the menu, the entry's object name and
// caption, the command it triggers, its key if it has one, and for the view entries the
// model's tick. The controller tells which entries are enabled.
struct MenuEntry
{
    QStringView menu;
    QStringView name;
    QStringView caption;
    Command command;
    // An empty combination means no shortcut.
    QKeyCombination key = {};
    // A pointer to a bool member of the model, read with m.*checked; null makes the entry an
    // ordinary one without a tick.
    bool MainWindowModel::*checked = nullptr;
};

// Rows of one menu must stand together: makeMenus() opens a new menu whenever the title differs
// from the row before. The row number is also the index into m_menuActions, which showState()
// relies on.
constexpr MenuEntry kMenuEntries[] = {
    {u"&Datei", u"quitAction", u"&Beenden", Command::Quit, Qt::CTRL | Qt::Key_Q},
    {u"&Ansicht", u"compactViewAction", u"&Kompakt", Command::CompactView, {}, &MainWindowModel::compactViewChecked},
    {u"&Ansicht", u"detailedViewAction", u"&Details", Command::DetailedView, {}, &MainWindowModel::detailedViewChecked},
    {u"&Einstellungen", u"createRegistriesAction", u"Reg-Dateien neu &anlegen", Command::CreateRegistries},
    {u"&Einstellungen", u"removeRegistriesAction", u"Reg-Dateien &entfernen", Command::RemoveRegistries},
    {u"&Einstellungen", u"projectSettingsAction", u"&Projekteinstellungen", Command::ProjectSettings},
    {u"&Einstellungen", u"leftOutAction", u"A&usschlüsse …", Command::LeftOut},
    {u"E&xtras", u"downloadBackupAction", u"HomePage komplett &herunterladen", Command::DownloadBackup},
    {u"E&xtras", u"resyncAction", u"HomePage neu a&bgleichen", Command::ResyncHomepage},
    {u"E&xtras", u"checkServerAction", u"Server &prüfen", Command::CheckServer},
    {u"E&xtras", u"refreshStructureAction", u"&Struktur aktuallisieren", Command::RefreshStructure},
    {u"&Hilfe", u"helpAction", u"&Webkiste-Hilfe", Command::Help, Qt::Key_F1},
    {u"&Hilfe", u"aboutAction", u"Ü&ber...", Command::About},
};

// While an operation runs, what moves is shown at most this often: each showing lays out,
// repaints and tells assistive technology anew, and a run of small files changes it for every file.
constexpr qint64 kProgressIntervalMs = 250;

// Each control is set only where it differs from what it shows: setting an unchanged value may
// still lay out, repaint or send accessibility events.
void showText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void showTitle(QGroupBox* group, const QString& title)
{
    if (group->title() != title)
        group->setTitle(title);
}

void showEnabled(QWidget* widget, bool enabled)
{
    // The attribute records that this widget itself was disabled, whereas isEnabled() is also
    // false under a disabled parent. If it equals the wanted state the two disagree: disabled is
    // true and enabled is wanted, or the reverse.
    if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled)
        widget->setEnabled(enabled);
}

void showVisible(QWidget* widget, bool visible)
{
    // isHidden() asks about the widget itself; isVisible() would be false for all controls as long
    // as the window is not on the screen.
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
}

void showChecked(QAbstractButton* button, bool checked)
{
    // setChecked() does not emit clicked(), the signal the handlers are connected to, so showing a
    // state does not trigger its command.
    if (button->isChecked() != checked)
        button->setChecked(checked);
}

void showRange(QProgressBar* bar, int maximum, int position)
{
    // A maximum of 0 would turn the bar into a busy indicator. An empty run with maximum 0 and
    // position 0 is shown as 0 of 1.
    maximum = std::max(maximum, 1);
    if (bar->maximum() != maximum)
        bar->setMaximum(maximum);
    // The maximum is set first and the position is limited to it, because QProgressBar ignores a
    // value outside its range.
    position = std::clamp(position, 0, maximum);
    if (bar->value() != position)
        bar->setValue(position);
}

// The logic's buttons and the message box's.
const std::pair<Message::Button, QMessageBox::StandardButton> kButtons[] = {
    {Message::Ok, QMessageBox::Ok}, {Message::Cancel, QMessageBox::Cancel},
    {Message::Yes, QMessageBox::Yes}, {Message::No, QMessageBox::No}};

} // namespace

// Defined before the constructor, which needs its return type.
auto MainWindow::handle(Handler handler)
{
    // The slot made here keeps the window and the member pointer by value and calls the handler
    // inside run(), so a refresh follows each handler without the handler asking for it.
    return [this, handler] { run([&] { (this->*handler)(); }); };
}

// The controller receives this window while none of its controls exist, so it must not call back
// during its own construction. The shortcuts and connections come after the controls because they
// use the pointers set there.
MainWindow::MainWindow(Services services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_controller(std::move(services), *this)
{
    setObjectName(QStringLiteral("mainWindow"));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    makeControls(client);
    makeActivityGroup(client);
    makeChangeLists(client);
    // Below the visible client area in the original layout; the lock is a plain call here.
    m_lockButton = pushButton(client, "lockButton", {16, 552, 137, 25}, QStringLiteral("Button und Menu sperren"));
    m_lockButton->hide();
    makeMenus();
    makeKeys();
    connectControls();

    // The title is taken from the model once; refresh() does not update it.
    setWindowTitle(m_controller.model().caption);
    // The window follows the size of its central widget, which showState() fixes. The user cannot
    // resize it, and a change of view resizes it by itself.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

MainWindow::~MainWindow() = default;

// The project row, the status line, the buttons and the progress of a run.
void MainWindow::makeControls(QWidget* client)
{
    m_projectChoice = place(new QComboBox(client), "projectChoice", {8, 10, 217, 21});
    m_projectSettingsButton = pushButton(client, "projectSettingsButton", {232, 10, 51, 21}, QStringLiteral("Neu"));
    m_detailsCheck = place(new QCheckBox(QStringLiteral("Details"), client), "detailsCheck", {304, 13, 57, 17});
    m_statusLine = sunkenText(client, "statusLine", {8, 40, 353, 17}, QString());
    m_searchButton = pushButton(client, "searchButton", {8, 64, 137, 25}, QStringLiteral("Suche und Aktuallisiere"));
    m_updateButton = pushButton(client, "updateButton", {152, 64, 81, 25}, QStringLiteral("Aktuallisieren"));
    m_transferLogButton = pushButton(client, "transferLogButton", {240, 64, 57, 25}, QStringLiteral("FTP-Log"));
    // Has the same place as the update button; showState() makes one of the two visible at a time.
    m_cancelButton = pushButton(client, "cancelButton", {152, 64, 81, 25}, QStringLiteral("Abbrechen"));
    m_cancelButton->hide();
    m_logCounter = sunkenText(client, "logCounter", {304, 64, 57, 13}, QStringLiteral("<0000>"));
    QFont bold = m_logCounter->font();
    bold.setBold(true);
    m_logCounter->setFont(bold);
    m_transferProgress = progressBar(client, "transferProgress", {304, 80, 57, 10});
    m_phaseGroup = place(new QGroupBox(QString(), client), "phaseGroup", {8, 96, 353, 33});
    m_phaseProgress = progressBar(m_phaseGroup, "phaseProgress", {8, 16, 337, 10});
}

// The activity memo and the local directory, fixed unless freed for the time being.
void MainWindow::makeActivityGroup(QWidget* client)
{
    auto* group = place(new QGroupBox(QString(), client), "activityGroup", {368, 8, 353, 121});
    m_activityMemo = place(new QPlainTextEdit(group), "activityMemo", {8, 13, 337, 75});
    m_activityMemo->setReadOnly(true);
    m_activityMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont small = m_activityMemo->font();
    // Relative to the system font: 9 points become 7.65.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_activityMemo->setFont(small);
    QPalette grey = m_activityMemo->palette();
    grey.setColor(QPalette::Base, QColor(0xE8, 0xE8, 0xE8));
    m_activityMemo->setPalette(grey);
    m_localDirectoryField =
        place(new QLineEdit(QStringLiteral("C:\\Backuptest"), group), "localDirectoryField", {8, 95, 177, 21});
    m_localDirectoryField->setEnabled(false);
    m_chooseLocalDirectoryButton = place(new QToolButton(group), "chooseLocalDirectoryButton", {184, 95, 41, 21});
    m_chooseLocalDirectoryButton->setText(QStringLiteral(". . ."));
    m_chooseLocalDirectoryButton->setEnabled(false);
    m_localDirectoryEditableCheck = place(new QCheckBox(group), "localDirectoryEditableCheck", {230, 95, 14, 17});
    // The caption is a label of its own because a check box does not wrap its text.
    auto* label = place(new QLabel(QStringLiteral("Lokales HP-Verzeichnis temporär ändern"), group),
                        "localDirectoryEditableLabel", {248, 93, 97, 25});
    label->setWordWrap(true);
    QFont tiny = small;
    tiny.setPointSizeF(6.5);
    label->setFont(tiny);
}

// What a search found, locally and on the server, and the local folders below.
void MainWindow::makeChangeLists(QWidget* client)
{
    m_localGroup = place(new QGroupBox(QStringLiteral(" Lokal "), client), "localGroup", {8, 152, 353, 249});
    m_foldersToCreateList = makeList(m_localGroup, "foldersToCreateList", {8, 16, 337, 81},
                                     QStringLiteral("Neue Ordner, die auf dem Server angelegt werden"));
    m_filesToUploadList =
        makeList(m_localGroup, "filesToUploadList", {8, 104, 337, 137},
                 QStringLiteral("Neue und geänderte Dateien, die auf den Server übertragen werden"));
    m_serverGroup = place(new QGroupBox(QStringLiteral(" FTP "), client), "serverGroup", {368, 152, 353, 249});
    m_foldersToRemoveList = makeList(m_serverGroup, "foldersToRemoveList", {8, 16, 337, 81},
                                     QStringLiteral("Ordner, die auf dem Server gelöscht werden"));
    m_filesToDeleteList = makeList(m_serverGroup, "filesToDeleteList", {8, 104, 337, 137},
                                   QStringLiteral("Dateien, die auf dem Server gelöscht werden"));
    auto* structure = place(new QGroupBox(QStringLiteral(" Lokale Verzeichnisstruktur "), client), "structureGroup",
                            {8, 408, 713, 121});
    m_structureList = makeList(structure, "structureList", {8, 16, 697, 97});
}

QListView* MainWindow::makeList(QWidget* parent, const char* name, QRect geometry, const QString& toolTip)
{
    auto* view = place(new QListView(parent), name, geometry);
    // setModel() does not take ownership, so the view is made the model's parent. showList() casts
    // the model back without a check, which is why its views have to come from here.
    view->setModel(new ItemListModel(view));
    // Lets the view measure one item for all of them, which keeps long lists quick.
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (!toolTip.isEmpty())
        view->setToolTip(toolTip);
    return view;
}

// The menu bar from the menu table; every entry triggers its command through the controller.
void MainWindow::makeMenus()
{
    QMenu* menu = nullptr;
    // The second row of "&Ansicht" finds the title of the open menu and joins it; the next title
    // opens a new one.
    for (const MenuEntry& entry : kMenuEntries) {
        if (!menu || menu->title() != entry.menu)
            menu = menuBar()->addMenu(entry.menu.toString());
        QAction* action = menu->addAction(entry.caption.toString());
        action->setObjectName(entry.name.toString());
        action->setCheckable(entry.checked != nullptr);
        if (entry.key != QKeyCombination())
            action->setShortcut(entry.key);
        // Qt flips the tick of a checkable entry on the click itself. The refresh after the
        // command sets it back to what the model says.
        connect(action, &QAction::triggered, this,
                [this, command = entry.command] { run([&] { m_controller.trigger(command); }); });
        // One action per row and in the order of the table. The entries of the connections menu
        // stay out of this list, as they would shift the index.
        m_menuActions.append(action);
        if (entry.command == Command::ProjectSettings)
            makeTransferConnectionsMenu(menu);
    }
}

// Below the project settings: how many files move at once; a change applies from the next run on.
void MainWindow::makeTransferConnectionsMenu(QMenu* settingsMenu)
{
    QMenu* menu = settingsMenu->addMenu(QStringLiteral("&Gleichzeitige Übertragungen"));
    menu->setObjectName(QStringLiteral("transferConnectionsMenu"));
    // The group is exclusive, so one number at a time carries the tick.
    auto* connections = new QActionGroup(menu);
    for (int n = 1; n <= 8; ++n) {
        QAction* action = menu->addAction(QString::number(n));
        action->setCheckable(true);
        connections->addAction(action);
        connect(action, &QAction::triggered, this, [this, n] { run([&] { m_controller.setTransferConnections(n); }); });
    }
    // The ticks are set when the menu opens, so they show the controller's current value even if
    // it was changed elsewhere. Entry 0 stands for one connection: with 3 chosen, actions[2] is
    // ticked.
    connect(menu, &QMenu::aboutToShow, this, [this, connections] {
        const QList<QAction*> actions = connections->actions();
        const int chosen = m_controller.transferConnections();
        for (qsizetype i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(i + 1 == chosen);
    });
}

// F5 searches and F9 updates, each while its button may be clicked; Escape cancels a run. The
// keys of quitting and of the help are in the menu table.
void MainWindow::makeKeys()
{
    const std::tuple<Qt::Key, QPushButton*, const char*> keys[] = {{Qt::Key_F5, m_searchButton, "searchShortcut"},
                                                                   {Qt::Key_F9, m_updateButton, "updateShortcut"}};
    for (const auto& [key, button, name] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setObjectName(QLatin1String(name));
        // Goes through click(), so the key takes the same path as the mouse. The visibility counts
        // too: while the cancel button takes the place of the update button, F9 does nothing.
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
    // Not tied to the cancel button's state; cancelRun() is called whether or not a run is going
    // on.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            handle(&MainWindow::onCancelClicked));
}

void MainWindow::connectControls()
{
    // activated, textEdited and clicked report what the user does, not what the program sets. With
    // currentIndexChanged or textChanged, a refresh could call the controller again.
    connect(m_projectChoice, &QComboBox::activated, this, handle(&MainWindow::onProjectChosen));
    connect(m_localDirectoryField, &QLineEdit::textEdited, this, handle(&MainWindow::onLocalDirectoryEdited));
    const std::pair<QAbstractButton*, Handler> buttons[] = {
        {m_searchButton, &MainWindow::onSearchClicked},
        {m_updateButton, &MainWindow::onUpdateClicked},
        {m_cancelButton, &MainWindow::onCancelClicked},
        {m_transferLogButton, &MainWindow::onTransferLogClicked},
        {m_projectSettingsButton, &MainWindow::onProjectSettingsClicked},
        {m_lockButton, &MainWindow::onLockClicked},
        {m_detailsCheck, &MainWindow::onDetailsClicked},
        {m_localDirectoryEditableCheck, &MainWindow::onLocalDirectoryEditableClicked},
        {m_chooseLocalDirectoryButton, &MainWindow::onChooseLocalDirectoryClicked}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QAbstractButton::clicked, this, handle(handler));
}

void MainWindow::onProjectChosen()
{
    m_controller.selectProject(m_projectChoice->currentIndex());
}

void MainWindow::onSearchClicked()
{
    m_controller.searchChanges();
}

void MainWindow::onUpdateClicked()
{
    m_controller.runUpdate();
}

void MainWindow::onCancelClicked()
{
    m_controller.cancelRun();
}

void MainWindow::onTransferLogClicked()
{
    m_controller.showTransferLog();
}

void MainWindow::onProjectSettingsClicked()
{
    m_controller.openProjectSettings();
}

void MainWindow::onLockClicked()
{
    m_controller.applyLock();
}

void MainWindow::onDetailsClicked()
{
    // The click has already changed the box, so its state is the one the user wants. The same
    // holds for the check box of the local directory.
    m_controller.setDetailedView(m_detailsCheck->isChecked());
}

void MainWindow::onLocalDirectoryEditableClicked()
{
    m_controller.setLocalDirectoryEditable(m_localDirectoryEditableCheck->isChecked());
}

void MainWindow::onChooseLocalDirectoryClicked()
{
    m_controller.chooseLocalDirectory();
}

void MainWindow::onLocalDirectoryEdited()
{
    m_controller.setLocalDirectory(m_localDirectoryField->text());
}

// Stores pointers to windows made elsewhere. The log window must not be null, since its callback
// is set right here, and the functions that open the others use their pointers unchecked.
void MainWindow::setWindows(RegistryHintDialog* registryHint, ProjectSettingsDialog* projectSettings, AboutDialog* about,
                            TransferLogWindow* transferLog, NamingHintDialog* namingHint, HelpWindow* help)
{
    m_registryHintDialog = registryHint;
    m_projectSettingsDialog = projectSettings;
    m_aboutDialog = about;
    m_transferLogWindow = transferLog;
    m_namingHintDialog = namingHint;
    m_helpWindow = help;
    m_transferLogWindow->changed = [this] { refresh(); };
}

// The refresh comes after the steps and so shows their final state, without regard to the interval
// that applies during a run.
template <typename Steps> void MainWindow::run(Steps steps)
{
    steps();
    refresh();
}

void MainWindow::showList(QListView* view, const ItemList& list, quint64& shownVersion)
{
    // The version stands for the content, so long lists need not be compared on every refresh. A
    // list changed without a new version would not be shown.
    if (shownVersion == list.version)
        return;
    shownVersion = list.version;
    static_cast<ItemListModel*>(view->model())->show(list.items);
}

void MainWindow::refresh()
{
    showState();
    showProgress();
}

// Copies everything except the progress from the model to the controls, in this direction only. It
// runs on each processEvents() call of a working operation, so what has not changed has to cost
// little.
void MainWindow::showState()
{
    const MainWindowModel& m = m_controller.model();
    const MainWindowModel::Enabled e = m.takingInput();
    if (m_shownNames != m.projectNames) {
        m_shownNames = m.projectNames;
        // Refilling changes the current index several times; the blocked signals keep these steps
        // from listeners.
        QSignalBlocker block(m_projectChoice);
        m_projectChoice->clear();
        m_projectChoice->addItems(m.projectNames);
    }
    // After a refill the first entry is current, so this step is needed to restore the model's
    // choice, for example index 2.
    if (m_projectChoice->currentIndex() != m.projectIndex) {
        QSignalBlocker block(m_projectChoice);
        m_projectChoice->setCurrentIndex(m.projectIndex);
    }
    // While the user types, the model already has the same text. Setting it again would move the
    // cursor to the end.
    if (m_localDirectoryField->text() != m.localDirectory)
        m_localDirectoryField->setText(m.localDirectory);
    // The text colour in every colour group, the field's disabled one included.
    QPalette palette = m_localDirectoryField->palette();
    palette.setColor(QPalette::Text, m.localDirectoryInvalid ? Qt::red : QApplication::palette().color(QPalette::Text));
    // The palette is compared as a whole, so an unchanged colour does not repaint the field.
    if (palette != m_localDirectoryField->palette())
        m_localDirectoryField->setPalette(palette);
    if (m_localDirectoryField->font().bold() != m.localDirectoryInvalid) {
        QFont font = m_localDirectoryField->font();
        font.setBold(m.localDirectoryInvalid);
        m_localDirectoryField->setFont(font);
    }
    if (m_searchButton->text() != m.searchButtonCaption)
        m_searchButton->setText(m.searchButtonCaption);
    showChecked(m_detailsCheck, m.detailedView);
    showChecked(m_localDirectoryEditableCheck, m.localDirectoryEditable);
    showTitle(m_localGroup, m.localCaption);
    showTitle(m_serverGroup, m.serverCaption);
    showVisible(m_structureList, m.structureVisible);
    // Each view has its own slot for the version last shown. Two views sharing one could suppress
    // each other's updates.
    showList(m_foldersToCreateList, m.foldersToCreate, m_shownLists[0]);
    showList(m_foldersToRemoveList, m.foldersToRemove, m_shownLists[1]);
    showList(m_filesToUploadList, m.filesToUpload, m_shownLists[2]);
    showList(m_filesToDeleteList, m.filesToDelete, m_shownLists[3]);
    showList(m_structureList, m.structure, m_shownLists[4]);

    // Walks the table and the actions side by side with one index; makeMenus() has put them in the
    // same order.
    for (qsizetype i = 0; i < m_menuActions.size(); ++i) {
        const MenuEntry& entry = kMenuEntries[i];
        QAction* action = m_menuActions[i];
        const bool enabled = m_controller.isEnabled(entry.command);
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
        if (entry.checked && action->isChecked() != m.*entry.checked)
            action->setChecked(m.*entry.checked);
    }
    showEnabled(m_searchButton, e.search);
    showEnabled(m_updateButton, e.update);
    // Both depend on the same flag with opposite sign, so the two buttons on one spot are not
    // visible together.
    showVisible(m_updateButton, !e.cancel);
    showVisible(m_cancelButton, e.cancel);
    showEnabled(m_projectSettingsButton, e.projectSettingsButton);
    showEnabled(m_projectChoice, e.projectChoice);
    showEnabled(m_localDirectoryField, e.localDirectory);
    showEnabled(m_chooseLocalDirectoryButton, e.chooseLocalDirectory);
    showEnabled(m_localDirectoryEditableCheck, e.localDirectoryEditable);

    // The sizes are outer sizes of a window with frame, caption and menu; the client area is
    // what they leave (727 x 536 in the details view).
    // The window takes whatever height the menu bar needs in the font in use.
    const QSize client = m.windowSize - QSize(8, 54);
    // The size alone could already match by chance without being fixed, so the minimum is checked
    // as well.
    if (centralWidget()->size() != client || centralWidget()->minimumSize() != client)
        centralWidget()->setFixedSize(client);
}

void MainWindow::showProgress()
{
    // Restarts the interval, so a full refresh also puts off the next showing in processEvents().
    m_progressShown.start();
    const MainWindowModel& m = m_controller.model();
    showText(m_statusLine, m.statusText);
    if (m_memoGeneration != m.memoGeneration || m.memo.size() < m_memoShown) {
        m_activityMemo->clear();
        m_memoGeneration = m.memoGeneration;
        m_memoShown = 0;
    }
    if (m.memo.size() > m_memoShown) {
        // Only the new lines are added: with 5 shown and 8 in the model, mid(5) gives the last
        // three. They go in as one text, which costs one layout instead of three, and
        // appendPlainText() starts a new paragraph by itself.
        m_activityMemo->appendPlainText(m.memo.mid(m_memoShown).join(QLatin1Char('\n')));
        m_memoShown = m.memo.size();
    }
    showTitle(m_phaseGroup, m.transferProgress.isEmpty() ? m.phaseCaption
                                                        : m.phaseCaption + m.transferProgress + QLatin1Char(' '));
    showRange(m_phaseProgress, m.progressMax, m.progressPosition);
    showRange(m_transferProgress, m.progress2Max, m.progress2Position);
    showText(m_logCounter, m_controller.log().counterText());
    // A hidden FTP log window catches up when it is shown.
    if (m_transferLogWindow && m_transferLogWindow->isVisible())
        m_transferLogWindow->refresh();
}

// Called by the logic while it works; the click that started it shows the end at once.
void MainWindow::processEvents()
{
    // The states come first and are not held back by the interval, since the events handled below
    // may be clicks: a control that is now disabled must not start a second operation inside the
    // running one.
    showState();
    // The timer is invalid until the first showing, which therefore takes place at once. With
    // calls at 0, 100 and 300 ms, progress is drawn at 0 and 300.
    if (!m_progressShown.isValid() || m_progressShown.elapsed() >= kProgressIntervalMs)
        showProgress();
    QCoreApplication::processEvents();
}

// Only builds the box; the caller runs it and owns it.
std::unique_ptr<QMessageBox> MainWindow::messageBox(const Message::Box& box, QWidget* parent)
{
    auto message = std::make_unique<QMessageBox>(parent);
    message->setWindowTitle(box.caption);
    message->setText(box.text);
    switch (box.icon) {
    case Message::Icon::Warning: message->setIcon(QMessageBox::Warning); break;
    case Message::Icon::Question: message->setIcon(QMessageBox::Question); break;
    case Message::Icon::Information: message->setIcon(QMessageBox::Information); break;
    case Message::Icon::None: break;
    }
    QMessageBox::StandardButtons buttons;
    // box.buttons is a set of bits. Each pair whose bit is set adds its Qt button, so Yes and No
    // together give two buttons.
    for (const auto& [ours, theirs] : kButtons)
        if (box.buttons & ours)
            buttons |= theirs;
    message->setStandardButtons(buttons);
    for (const auto& [ours, theirs] : kButtons)
        if (box.defaultButton == ours)
            message->setDefaultButton(theirs);
    return message;
}

// Translates the clicked Qt button back through the same table that built the box. Without a match
// a box with Yes and No answers No, and one with just Ok answers Ok.
Message::Button MainWindow::ask(const Message::Box& box)
{
    refresh();
    // If m_answers is set it replies in place of the user and no dialog opens; the two choosers
    // below do the same.
    if (m_answers)
        return m_answers->ask(box);
    const std::unique_ptr<QMessageBox> message = messageBox(box, this);
    const int result = message->exec();
    for (const auto& [ours, theirs] : kButtons)
        if (result == theirs)
            return ours;
    // Closed without a button: the escape button's meaning.
    return (box.buttons & Message::Cancel) ? Message::Cancel : (box.buttons & Message::No) ? Message::No : Message::Ok;
}

std::optional<QString> MainWindow::chooseFolder(const FolderChoice& choice)
{
    refresh(); // the window as it is stands behind the chooser
    if (m_answers)
        return m_answers->chooseFolder(choice);
    const std::unique_ptr<QFileDialog> dialog = folderDialog(choice, this);
    // Cancelling and an empty selection both come back as no value, so a caller gets either a
    // folder or nothing.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

std::unique_ptr<QFileDialog> MainWindow::folderDialog(const FolderChoice& choice, QWidget* parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowTitle(choice.caption.isEmpty() ? QStringLiteral("Ordner suchen") : choice.caption);
    // Without an instruction the desktop's native chooser will do.
    if (choice.instruction.isEmpty()) {
        dialog->setOption(QFileDialog::DontUseNativeDialog, false);
        return dialog;
    }
    // The instruction above the folders, and no way to make a folder: the program's own dialog,
    // since a desktop's native one can show neither.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // ReadOnly prevents creating folders, and hiding the button removes the offer. The button is
    // found by the object name Qt gives it; if it is missing, the option still applies.
    dialog->setOption(QFileDialog::ReadOnly);
    if (auto* newFolder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    // If the dialog's layout were not a grid, it would open without the instruction.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // Every row one down, the instruction into the first.
        struct Place
        {
            QLayoutItem* item;
            int row, column, rows, columns;
        };
        // All items are taken out before one is put back, since adding during the loop would mix
        // moved and unmoved items.
        std::vector<Place> places;
        while (grid->count() > 0) {
            Place p{nullptr, 0, 0, 0, 0};
            // The position has to be read before takeAt(), which removes the item from the grid.
            // The next item then moves up to index 0.
            grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
            p.item = grid->takeAt(0);
            places.push_back(p);
        }
        auto* instruction = new QLabel(QString(choice.instruction).remove(QLatin1Char('\r')), dialog.get());
        instruction->setObjectName(QStringLiteral("instruction"));
        instruction->setWordWrap(true);
        // A column span of -1 reaches to the right edge, however many columns the dialog has. The
        // item formerly in row 0 goes to row 1, and so on.
        grid->addWidget(instruction, 0, 0, 1, -1);
        for (const Place& p : places)
            grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
    }
    return dialog;
}

std::optional<QString> MainWindow::chooseSaveFile(const QString& caption, const QString& filter)
{
    refresh(); // the window as it is stands behind the chooser
    if (m_answers)
        return m_answers->chooseSaveFile(caption, filter);
    // Only the FTP log window saves: the chooser opens over it.
    QWidget* over =
        m_transferLogWindow && m_transferLogWindow->isVisible() ? static_cast<QWidget*>(m_transferLogWindow) : this;
    // The chooser does not ask before an existing file is chosen; the path is returned as it is.
    // An empty path means the user cancelled.
    const QString file =
        QFileDialog::getSaveFileName(over, caption, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

RegistryHintChoice MainWindow::showRegistryHint()
{
    refresh();
    // The dialog asks about the server directory of the controller's present state and blocks
    // until the user has chosen.
    const RegistryHintChoice choice = m_registryHintDialog->ask(m_controller.state().serverDirectory);
    refresh();
    return choice;
}

void MainWindow::showNamingHint()
{
    refresh();
    // The paths have to be set before exec(), which returns only when the dialog is closed.
    m_namingHintDialog->setPaths(m_controller.model().namingHintPaths);
    m_namingHintDialog->exec();
    refresh();
}

void MainWindow::showProjectSettings()
{
    refresh();
    m_projectSettingsDialog->exec();
    refresh();
}

void MainWindow::showAbout()
{
    refresh(); // an operation waits while the window is open: it shows where it stands
    m_aboutDialog->exec();
}

void MainWindow::showLeftOut()
{
    refresh();
    // Created at the first use and kept; as a child of this window it is destroyed with it.
    if (!m_leftOutDialog) {
        m_leftOutDialog = new LeftOutDialog(m_controller.leftOutEditor(), this);
        // Shows the result of applying while the dialog is still open.
        m_leftOutDialog->applied = [this] { refresh(); };
    }
    m_leftOutDialog->load();
    m_leftOutDialog->exec();
    refresh();
}

void MainWindow::showTransferLog()
{
    // showProgress() passes over the log window while it is hidden, so it is brought up to date
    // before it appears.
    m_transferLogWindow->refresh();
    m_transferLogWindow->show();
    // show() does nothing for a window that is already open behind others; raising and activating
    // bring it to the front.
    m_transferLogWindow->raise();
    m_transferLogWindow->activateWindow();
}

void MainWindow::showHelp()
{
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::closeMainWindow()
{
    // Leads to closeEvent(), so closing by command asks the same question as the close box.
    close();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events can come again later, for example after the window was hidden. The project is
    // loaded at the first one only, when the window can already display messages.
    if (!m_shown) {
        m_shown = true;
        run([&] { m_controller.loadSelectedProject(); });
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Also runs when the focus comes back from one of the program's own dialogs, so activate() has
    // to cope with frequent calls.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        run([&] { m_controller.activate(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // When the controller objects, the window stays open and the program goes on; the project is
    // remembered only once closing is certain.
    if (!m_controller.mayClose()) {
        event->ignore();
        return;
    }
    m_controller.rememberProject();
    event->accept();
    // The help or log window may still be open, and Qt ends the program by itself only after the
    // last window has closed.
    QApplication::quit();
}

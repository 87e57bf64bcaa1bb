#include "MainWindow.h"

#include "AboutDialog.h"
#include "HelpWindow.h"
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
#include <QStringListModel>
#include <QToolButton>

namespace {

template <typename W> W* place(W* widget, const QString& name, QRect geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

QLabel* sunkenText(QWidget* parent, const QString& name, QRect geometry, const QString& text)
{
    auto* label = place(new QLabel(text, parent), name, geometry);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The logic's buttons and the message box's.
const std::pair<Message::Button, QMessageBox::StandardButton> kButtons[] = {
    {Message::Ok, QMessageBox::Ok}, {Message::Cancel, QMessageBox::Cancel},
    {Message::Yes, QMessageBox::Yes}, {Message::No, QMessageBox::No}};

} // namespace

// Defined before the constructor, which needs its return type.
auto MainWindow::handle(Handler handler)
{
    return [this, handler] { run([&] { (this->*handler)(); }); };
}

MainWindow::MainWindow(Services services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_controller(std::move(services), *this)
{
    setObjectName(QStringLiteral("Form1"));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    CBProject = place(new QComboBox(client), QStringLiteral("CBProject"), {8, 10, 217, 21});
    Button4 = place(new QPushButton(QStringLiteral("Neu"), client), QStringLiteral("Button4"), {232, 10, 51, 21});
    CheckBox1 = place(new QCheckBox(QStringLiteral("Details"), client), QStringLiteral("CheckBox1"), {304, 13, 57, 17});
    StaticText2 = sunkenText(client, QStringLiteral("StaticText2"), {8, 40, 353, 17}, QString());
    Button1 = place(new QPushButton(QStringLiteral("Suche und Aktuallisiere"), client), QStringLiteral("Button1"),
                    {8, 64, 137, 25});
    Button2 = place(new QPushButton(QStringLiteral("Aktuallisieren"), client), QStringLiteral("Button2"), {152, 64, 81, 25});
    Button3 = place(new QPushButton(QStringLiteral("FTP-Log"), client), QStringLiteral("Button3"), {240, 64, 57, 25});
    Abbrechen = place(new QPushButton(QStringLiteral("Abbrechen"), client), QStringLiteral("Abbrechen"), {152, 64, 81, 25});
    Abbrechen->hide();
    StaticText1 = sunkenText(client, QStringLiteral("StaticText1"), {304, 64, 57, 13}, QStringLiteral("<0000>"));
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);
    ProgressBar2 = place(new QProgressBar(client), QStringLiteral("ProgressBar2"), {304, 80, 57, 10});
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setValue(0);
    ProgressBar = place(new QGroupBox(QString(), client), QStringLiteral("ProgressBar"), {8, 96, 353, 33});
    ProgressBar1 = place(new QProgressBar(ProgressBar), QStringLiteral("ProgressBar1"), {8, 16, 337, 10});
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);

    GroupBox4 = place(new QGroupBox(QString(), client), QStringLiteral("GroupBox4"), {368, 8, 353, 121});
    Memo1 = place(new QPlainTextEdit(GroupBox4), QStringLiteral("Memo1"), {8, 13, 337, 75});
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont small = Memo1->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Memo1->setFont(small);
    QPalette grey = Memo1->palette();
    grey.setColor(QPalette::Base, QColor(0xE8, 0xE8, 0xE8));
    Memo1->setPalette(grey);
    Edit1 = place(new QLineEdit(QStringLiteral("C:\\Backuptest"), GroupBox4), QStringLiteral("Edit1"), {8, 95, 177, 21});
    Edit1->setEnabled(false);
    SpeedButton1 = place(new QToolButton(GroupBox4), QStringLiteral("SpeedButton1"), {184, 95, 41, 21});
    SpeedButton1->setText(QStringLiteral(". . ."));
    SpeedButton1->setEnabled(false);
    CheckBox2 = place(new QCheckBox(GroupBox4), QStringLiteral("CheckBox2"), {230, 95, 14, 17});
    StaticText3 = place(new QLabel(QStringLiteral("Lokales HP-Verzeichnis temporär ändern"), GroupBox4),
                        QStringLiteral("StaticText3"), {248, 93, 97, 25});
    StaticText3->setWordWrap(true);
    QFont tiny = small;
    tiny.setPointSizeF(6.5);
    StaticText3->setFont(tiny);

    GroupBox2 = place(new QGroupBox(QStringLiteral(" Lokal "), client), QStringLiteral("GroupBox2"), {8, 152, 353, 249});
    ListBox1 = makeList(GroupBox2, QStringLiteral("ListBox1"), {8, 16, 337, 81});
    ListBox3 = makeList(GroupBox2, QStringLiteral("ListBox3"), {8, 104, 337, 137});
    GroupBox3 = place(new QGroupBox(QStringLiteral(" FTP "), client), QStringLiteral("GroupBox3"), {368, 152, 353, 249});
    ListBox2 = makeList(GroupBox3, QStringLiteral("ListBox2"), {8, 16, 337, 81});
    ListBox4 = makeList(GroupBox3, QStringLiteral("ListBox4"), {8, 104, 337, 137});
    GroupBox1 = place(new QGroupBox(QStringLiteral(" Lokale Verzeichnisstruktur "), client), QStringLiteral("GroupBox1"),
                      {8, 408, 713, 121});
    ListBox9 = makeList(GroupBox1, QStringLiteral("ListBox9"), {8, 16, 697, 97});
    ListBox1->setToolTip(QStringLiteral("Neue Ordner, die auf dem Server angelegt werden"));
    ListBox3->setToolTip(QStringLiteral("Neue und geänderte Dateien, die auf den Server übertragen werden"));
    ListBox2->setToolTip(QStringLiteral("Ordner, die auf dem Server gelöscht werden"));
    ListBox4->setToolTip(QStringLiteral("Dateien, die auf dem Server gelöscht werden"));
    // Below the visible client area in the original layout; the lock is a plain call here.
    Sperren = place(new QPushButton(QStringLiteral("Button und Menu sperren"), client), QStringLiteral("Sperren"),
                    {16, 552, 137, 25});
    Sperren->hide();

    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    Beenden1 = addEntry(datei, QStringLiteral("Beenden1"), QStringLiteral("&Beenden"), &MainWindow::Beenden1Click);
    QMenu* ansicht = menuBar()->addMenu(QStringLiteral("&Ansicht"));
    Kompackt1 = addEntry(ansicht, QStringLiteral("Kompackt1"), QStringLiteral("&Kompakt"), &MainWindow::Kompackt1Click);
    Deteils1 = addEntry(ansicht, QStringLiteral("Deteils1"), QStringLiteral("&Details"), &MainWindow::Deteils1Click);
    Kompackt1->setCheckable(true);
    Deteils1->setCheckable(true);
    QMenu* einstellungen = menuBar()->addMenu(QStringLiteral("&Einstellungen"));
    RegDateienneuanlegen1 = addEntry(einstellungen, QStringLiteral("RegDateienneuanlegen1"),
                                     QStringLiteral("Reg-Dateien neu &anlegen"), &MainWindow::RegDateienneuanlegen1Click);
    RegDateienentfernen1 = addEntry(einstellungen, QStringLiteral("RegDateienentfernen1"),
                                    QStringLiteral("Reg-Dateien &entfernen"), &MainWindow::RegDateienentfernen1Click);
    FTPServer1 = addEntry(einstellungen, QStringLiteral("FTPServer1"), QStringLiteral("&Projekteinstellungen"),
                          &MainWindow::FTPServer1Click);
    // How many files move at once; a change applies from the next run on.
    Verbindungen1 = einstellungen->addMenu(QStringLiteral("&Gleichzeitige Übertragungen"));
    Verbindungen1->setObjectName(QStringLiteral("Verbindungen1"));
    auto* connections = new QActionGroup(Verbindungen1);
    for (int n = 1; n <= 8; ++n) {
        QAction* action = Verbindungen1->addAction(QString::number(n));
        action->setCheckable(true);
        connections->addAction(action);
        connect(action, &QAction::triggered, this, [this, n] { run([&] { m_controller.setTransferConnections(n); }); });
    }
    connect(Verbindungen1, &QMenu::aboutToShow, this, [this, connections] {
        const QList<QAction*> actions = connections->actions();
        const int chosen = m_controller.transferConnections();
        for (qsizetype i = 0; i < actions.size(); ++i)
            actions[i]->setChecked(i + 1 == chosen);
    });
    QMenu* extras = menuBar()->addMenu(QStringLiteral("E&xtras"));
    HomePagekomplettHerunterladen1 =
        addEntry(extras, QStringLiteral("HomePagekomplettHerunterladen1"), QStringLiteral("HomePage komplett &herunterladen"),
                 &MainWindow::HomePagekomplettHerunterladen1Click);
    HomePageAbgleichen1 = addEntry(extras, QStringLiteral("HomePageAbgleichen1"), QStringLiteral("HomePage neu a&bgleichen"),
                                   &MainWindow::HomePageAbgleichen1Click);
    Strukturaktuallisieren1 = addEntry(extras, QStringLiteral("Strukturaktuallisieren1"),
                                       QStringLiteral("&Struktur aktuallisieren"), &MainWindow::Strukturaktuallisieren1Click);
    QMenu* hilfe = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    Hilfe2 = addEntry(hilfe, QStringLiteral("Hilfe2"), QStringLiteral("&Webkiste-Hilfe"), &MainWindow::Hilfe2Click);
    ber1 = addEntry(hilfe, QStringLiteral("ber1"), QStringLiteral("Ü&ber..."), &MainWindow::ber1Click);

    // The keys of the operations used most; a button's key works while it is enabled.
    Beenden1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Hilfe2->setShortcut(QKeySequence(Qt::Key_F1));
    for (const auto& [key, button] : {std::pair{Qt::Key_F5, Button1}, std::pair{Qt::Key_F9, Button2}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setObjectName(QStringLiteral("Taste") + QKeySequence(key).toString());
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }

    connect(CBProject, &QComboBox::activated, this, handle(&MainWindow::CBProjectSelect));
    connect(Button1, &QPushButton::clicked, this, handle(&MainWindow::Button1Click));
    connect(Button2, &QPushButton::clicked, this, handle(&MainWindow::Button2Click));
    connect(Abbrechen, &QPushButton::clicked, this, handle(&MainWindow::AbbrechenClick));
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            handle(&MainWindow::AbbrechenClick));
    connect(Button3, &QPushButton::clicked, this, handle(&MainWindow::Button3Click));
    connect(Button4, &QPushButton::clicked, this, handle(&MainWindow::Button4Click));
    connect(Sperren, &QPushButton::clicked, this, handle(&MainWindow::SperrenClick));
    connect(CheckBox1, &QCheckBox::clicked, this, handle(&MainWindow::CheckBox1Click));
    connect(CheckBox2, &QCheckBox::clicked, this, handle(&MainWindow::CheckBox2Click));
    connect(SpeedButton1, &QToolButton::clicked, this, handle(&MainWindow::SpeedButton1Click));
    connect(Edit1, &QLineEdit::textEdited, this, handle(&MainWindow::Edit1Change));

    setWindowTitle(m_controller.model().caption);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

MainWindow::~MainWindow() = default;

QAction* MainWindow::addEntry(QMenu* menu, const QString& name, const QString& caption, Handler handler)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handle(handler));
    return action;
}

void MainWindow::CBProjectSelect()
{
    m_controller.selectProject(CBProject->currentIndex());
}

void MainWindow::Button1Click()
{
    m_controller.searchChanges();
}

void MainWindow::Button2Click()
{
    m_controller.runUpdate();
}

void MainWindow::AbbrechenClick()
{
    m_controller.cancelRun();
}

void MainWindow::Button3Click()
{
    m_controller.showTransferLog();
}

void MainWindow::Button4Click()
{
    m_controller.openProjectSettings();
}

void MainWindow::SperrenClick()
{
    m_controller.applyLock();
}

void MainWindow::CheckBox1Click()
{
    m_controller.setDetailedView(CheckBox1->isChecked());
}

void MainWindow::CheckBox2Click()
{
    m_controller.setLocalDirectoryEditable(CheckBox2->isChecked());
}

void MainWindow::SpeedButton1Click()
{
    m_controller.chooseLocalDirectory();
}

void MainWindow::Edit1Change()
{
    m_controller.setLocalDirectory(Edit1->text());
}

void MainWindow::Beenden1Click()
{
    m_controller.trigger(Command::Quit);
}

void MainWindow::Kompackt1Click()
{
    m_controller.trigger(Command::CompactView);
}

void MainWindow::Deteils1Click()
{
    m_controller.trigger(Command::DetailedView);
}

void MainWindow::RegDateienneuanlegen1Click()
{
    m_controller.trigger(Command::CreateRegistries);
}

void MainWindow::RegDateienentfernen1Click()
{
    m_controller.trigger(Command::RemoveRegistries);
}

void MainWindow::FTPServer1Click()
{
    m_controller.trigger(Command::ProjectSettings);
}

void MainWindow::HomePagekomplettHerunterladen1Click()
{
    m_controller.trigger(Command::DownloadBackup);
}

void MainWindow::HomePageAbgleichen1Click()
{
    m_controller.trigger(Command::ResyncHomepage);
}

void MainWindow::Strukturaktuallisieren1Click()
{
    m_controller.trigger(Command::RefreshStructure);
}

void MainWindow::Hilfe2Click()
{
    m_controller.trigger(Command::Help);
}

void MainWindow::ber1Click()
{
    m_controller.trigger(Command::About);
}

QListView* MainWindow::makeList(QWidget* parent, const QString& name, QRect geometry)
{
    auto* view = place(new QListView(parent), name, geometry);
    view->setModel(new QStringListModel(view));
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return view;
}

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

template <typename Steps> void MainWindow::run(Steps steps)
{
    steps();
    refresh();
}

void MainWindow::showList(QListView* view, const ItemList& list, quint64& shownVersion)
{
    if (shownVersion == list.version)
        return;
    shownVersion = list.version;
    static_cast<QStringListModel*>(view->model())->setStringList(list.items);
}

void MainWindow::refresh()
{
    const MainWindowModel& m = m_controller.model();
    const auto& e = m.enabled;
    if (m_shownNames != m.projectNames) {
        m_shownNames = m.projectNames;
        QSignalBlocker block(CBProject);
        CBProject->clear();
        CBProject->addItems(m.projectNames);
    }
    if (CBProject->currentIndex() != m.projectIndex) {
        QSignalBlocker block(CBProject);
        CBProject->setCurrentIndex(m.projectIndex);
    }
    StaticText2->setText(m.statusText);
    if (m_memoGeneration != m.memoGeneration || m.memo.size() < m_memoShown) {
        Memo1->clear();
        m_memoGeneration = m.memoGeneration;
        m_memoShown = 0;
    }
    if (m.memo.size() > m_memoShown) {
        Memo1->appendPlainText(m.memo.mid(m_memoShown).join(QLatin1Char('\n')));
        m_memoShown = m.memo.size();
    }
    ProgressBar->setTitle(m.transferProgress.isEmpty() ? m.phaseCaption
                                                       : m.phaseCaption + m.transferProgress + QLatin1Char(' '));
    ProgressBar1->setMaximum(std::max(m.progressMax, 1));
    ProgressBar1->setValue(std::clamp(m.progressPosition, 0, std::max(m.progressMax, 1)));
    ProgressBar2->setMaximum(std::max(m.progress2Max, 1));
    ProgressBar2->setValue(std::clamp(m.progress2Position, 0, std::max(m.progress2Max, 1)));
    if (Edit1->text() != m.localDirectory)
        Edit1->setText(m.localDirectory);
    QPalette palette = Edit1->palette();
    palette.setColor(QPalette::Text, m.localDirectoryInvalid ? Qt::red : QApplication::palette().color(QPalette::Text));
    Edit1->setPalette(palette);
    QFont font = Edit1->font();
    font.setBold(m.localDirectoryInvalid);
    Edit1->setFont(font);
    Button1->setText(m.searchButtonCaption);
    CheckBox1->setChecked(m.detailedView);
    CheckBox2->setChecked(m.localDirectoryEditable);
    Kompackt1->setChecked(m.compactViewChecked);
    Deteils1->setChecked(m.detailedViewChecked);
    GroupBox2->setTitle(m.localCaption);
    GroupBox3->setTitle(m.serverCaption);
    StaticText1->setText(m_controller.log().counterText());
    ListBox9->setVisible(m.structureVisible);
    showList(ListBox1, m.foldersToCreate, m_shownLists[0]);
    showList(ListBox2, m.foldersToRemove, m_shownLists[1]);
    showList(ListBox3, m.filesToUpload, m_shownLists[2]);
    showList(ListBox4, m.filesToDelete, m_shownLists[3]);
    showList(ListBox9, m.structure, m_shownLists[4]);

    Beenden1->setEnabled(e.quit);
    Button1->setEnabled(e.search);
    Button2->setEnabled(e.update);
    Button2->setVisible(!e.cancel);
    Abbrechen->setVisible(e.cancel);
    Button4->setEnabled(e.projectSettingsButton);
    RegDateienneuanlegen1->setEnabled(e.createRegistries);
    RegDateienentfernen1->setEnabled(e.removeRegistries);
    HomePageAbgleichen1->setEnabled(e.resync);
    FTPServer1->setEnabled(e.projectSettingsMenu);
    Strukturaktuallisieren1->setEnabled(e.refreshStructure);
    HomePagekomplettHerunterladen1->setEnabled(e.downloadBackup);
    CBProject->setEnabled(e.projectChoice);
    Edit1->setEnabled(e.localDirectory);
    SpeedButton1->setEnabled(e.chooseLocalDirectory);
    CheckBox2->setEnabled(e.localDirectoryEditable);

    // The sizes are outer sizes of a window with frame, caption and menu; the client area is
    // what they leave (727 x 536 in the details view).
    // The window takes whatever height the menu bar needs in the font in use.
    const QSize client = m.windowSize - QSize(8, 54);
    if (centralWidget()->size() != client || centralWidget()->minimumSize() != client)
        centralWidget()->setFixedSize(client);

    if (m_transferLogWindow)
        m_transferLogWindow->refresh();
}

void MainWindow::processEvents()
{
    refresh();
    QCoreApplication::processEvents();
}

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
    for (const auto& [ours, theirs] : kButtons)
        if (box.buttons & ours)
            buttons |= theirs;
    message->setStandardButtons(buttons);
    for (const auto& [ours, theirs] : kButtons)
        if (box.defaultButton == ours)
            message->setDefaultButton(theirs);
    return message;
}

Message::Button MainWindow::ask(const Message::Box& box)
{
    refresh();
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
    if (m_answers)
        return m_answers->chooseFolder(choice);
    const std::unique_ptr<QFileDialog> dialog = folderDialog(choice, this);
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
    if (choice.instruction.isEmpty()) {
        dialog->setOption(QFileDialog::DontUseNativeDialog, false);
        return dialog;
    }
    // The instruction above the folders, and no way to make a folder: the program's own dialog,
    // since a desktop's native one can show neither.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly);
    if (auto* newFolder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // Every row one down, the instruction into the first.
        struct Place
        {
            QLayoutItem* item;
            int row, column, rows, columns;
        };
        std::vector<Place> places;
        while (grid->count() > 0) {
            Place p{nullptr, 0, 0, 0, 0};
            grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
            p.item = grid->takeAt(0);
            places.push_back(p);
        }
        auto* instruction = new QLabel(QString(choice.instruction).remove(QLatin1Char('\r')), dialog.get());
        instruction->setObjectName(QStringLiteral("instruction"));
        instruction->setWordWrap(true);
        grid->addWidget(instruction, 0, 0, 1, -1);
        for (const Place& p : places)
            grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
    }
    return dialog;
}

std::optional<QString> MainWindow::chooseSaveFile(const QString& caption, const QString& filter)
{
    if (m_answers)
        return m_answers->chooseSaveFile(caption, filter);
    // Only the FTP log window saves: the chooser opens over it.
    QWidget* over =
        m_transferLogWindow && m_transferLogWindow->isVisible() ? static_cast<QWidget*>(m_transferLogWindow) : this;
    const QString file =
        QFileDialog::getSaveFileName(over, caption, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

RegistryHintChoice MainWindow::showRegistryHint()
{
    refresh();
    const RegistryHintChoice choice = m_registryHintDialog->ask();
    refresh();
    return choice;
}

void MainWindow::showNamingHint()
{
    refresh();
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
    m_aboutDialog->exec();
}

void MainWindow::showTransferLog()
{
    m_transferLogWindow->refresh();
    m_transferLogWindow->show();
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
    close();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        run([&] { m_controller.loadSelectedProject(); });
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        run([&] { m_controller.activate(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_controller.mayClose()) {
        event->ignore();
        return;
    }
    m_controller.rememberProject();
    event->accept();
    QApplication::quit();
}

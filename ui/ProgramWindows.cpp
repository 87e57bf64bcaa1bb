#include "ProgramWindows.h"

#include "AboutDialog.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "NamingHintDialog.h"
#include "ProjectSettingsDialog.h"
#include "RegistryHintDialog.h"
#include "TransferLogWindow.h"

#include "InfoIcon.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QScreen>

void ProgramWindows::setUpApplication()
{
    // No display name: the window system would append it to every window's title.
    QApplication::setApplicationName(QStringLiteral("Webkiste"));
    QApplication::setWindowIcon(QIcon(programIcon(64)));
    // The classic look the program was drawn for: frames with their captions on the line.
    QApplication::setStyle(QStringLiteral("Windows"));
    // Tahoma where it is installed; Liberation Sans has about its width.
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font);
}

ProgramWindows::ProgramWindows(Services services)
{
    FileSystem& fs = services.fs;
    const QString startDirectory = services.startDirectory;
    m_mainWindow = std::make_unique<MainWindow>(std::move(services));
    MainController& c = m_mainWindow->controller();
    m_registryHintDialog = new RegistryHintDialog(m_mainWindow.get());
    c.createWindows(); // the settings window's logic loads the project file
    m_projectSettingsDialog = new ProjectSettingsDialog(c.settings(), m_mainWindow.get());
    m_aboutDialog = new AboutDialog(m_mainWindow.get());
    m_transferLogWindow = new TransferLogWindow(c, m_mainWindow.get());
    m_namingHintDialog = new NamingHintDialog(m_mainWindow.get());
    m_helpWindow = new HelpWindow(fs, startDirectory, m_mainWindow.get());
    m_mainWindow->setWindows(m_registryHintDialog, m_projectSettingsDialog, m_aboutDialog, m_transferLogWindow,
                             m_namingHintDialog, m_helpWindow);
}

ProgramWindows::~ProgramWindows() = default;

MainController& ProgramWindows::controller() const
{
    return m_mainWindow->controller();
}

void ProgramWindows::show()
{
    m_mainWindow->refresh();
    // Centred at the size its layout gives it, not at the size a window has before its layout ran.
    m_mainWindow->adjustSize();
    if (const QScreen* screen = m_mainWindow->screen()) {
        QRect frame = m_mainWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_mainWindow->move(frame.topLeft());
    }
    m_mainWindow->show();
    controller().activate();
    m_mainWindow->refresh();
}

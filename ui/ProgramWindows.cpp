#include "ProgramWindows.h"

#include "FTPEinstell.h"
#include "Hilfe.h"
#include "LogDaten.h"
#include "Namensgebung.h"
#include "Ueber.h"
#include "Unit1.h"
#include "Unit3.h"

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
    m_form1 = std::make_unique<TForm1>(std::move(services));
    MainController& c = m_form1->controller();
    m_form3 = new TForm3(m_form1.get());
    c.createWindows(); // the settings window's logic loads the project file
    m_form2 = new TForm2(c.settings(), m_form1.get());
    m_form4 = new TForm4(m_form1.get());
    m_form5 = new TForm5(c, m_form1.get());
    m_form6 = new TForm6(m_form1.get());
    m_form7 = new TForm7(fs, startDirectory, m_form1.get());
    m_form1->setWindows(m_form3, m_form2, m_form4, m_form5, m_form6, m_form7);
}

ProgramWindows::~ProgramWindows() = default;

MainController& ProgramWindows::controller() const
{
    return m_form1->controller();
}

void ProgramWindows::show()
{
    m_form1->refresh();
    if (const QScreen* screen = m_form1->screen())
        m_form1->move(screen->availableGeometry().center() - m_form1->rect().center());
    m_form1->show();
    controller().activate();
    m_form1->refresh();
}

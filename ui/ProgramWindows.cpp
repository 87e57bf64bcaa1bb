#include "ProgramWindows.h"

#include "FTPEinstell.h"
#include "Hilfe.h"
#include "LogDaten.h"
#include "Namensgebung.h"
#include "Ueber.h"
#include "Unit1.h"
#include "Unit3.h"

#include <QScreen>

ProgramWindows::ProgramWindows(Services services)
{
    FileSystem& fs = services.fs;
    const QString startDirectory = services.startDirectory;
    m_form1 = std::make_unique<TForm1>(std::move(services));
    MainController& c = m_form1->controller();
    m_form3 = new TForm3(c, m_form1.get());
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

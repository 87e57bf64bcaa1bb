#pragma once

#include "MainController.h"

#include <memory>

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

// The program's seven windows over the services the caller made, created in the order of the
// program's start: the main window, the registry hint, the settings window's logic (which loads
// the project file), then the other windows. The main window owns the others as its children.
class ProgramWindows
{
public:
    explicit ProgramWindows(Services services);
    // The application's name, icon, look and font, before any window is made.
    static void setUpApplication();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Shows the main window centred on its screen and lets the logic take over, as at start.
    void show();

    MainController& controller() const;
    TForm1& form1() const { return *m_form1; }
    TForm2& form2() const { return *m_form2; }
    TForm3& form3() const { return *m_form3; }
    TForm4& form4() const { return *m_form4; }
    TForm5& form5() const { return *m_form5; }
    TForm6& form6() const { return *m_form6; }
    TForm7& form7() const { return *m_form7; }

private:
    std::unique_ptr<TForm1> m_form1;
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    TForm4* m_form4 = nullptr;
    TForm5* m_form5 = nullptr;
    TForm6* m_form6 = nullptr;
    TForm7* m_form7 = nullptr;
};

#pragma once

#include <QString>

#include <optional>

// The message boxes the program's logic asks its view to show.
namespace Message {

enum class Icon { None, Warning, Question, Information };

// Buttons combine as flags in Box::buttons.
enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8 };

// A message box as the program asks it: caption, text, icon, buttons and default button.
struct Box
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
    int buttons = Ok;
    Button defaultButton = Ok;
};

} // namespace Message

// What a folder chooser shows: its title, or an instruction that stands inside it. A chooser
// with an instruction offers no button for making a new folder (the program makes its own in
// the folder chosen).
struct FolderChoice
{
    QString caption;
    QString instruction = {};
};

// What the user chose in the hint window of a missing registry.
enum class RegistryHintChoice { Cancel, CreateRegistries, Resync };

struct ServerIdentity;

// The questions the operations ask of the user, and the windows they show for an answer: a
// window program answers with dialogs, a run without a window decides by what it was told, a
// test answers from a script.
class Questions
{
public:
    virtual ~Questions() = default;

    virtual Message::Button ask(const Message::Box& box) = 0;
    // Whether to trust a server's certificate or host key that nobody vouches for: the question
    // a window asks, with the identity it is about (a run without a window decides by that).
    virtual bool trustServer(const ServerIdentity&, const Message::Box& question)
    {
        return ask(question) == Message::Yes;
    }
    // The system's folder chooser; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const FolderChoice& choice) = 0;
    // The system's chooser of a file to write, with a name filter ("*.txt"); an existing file
    // is chosen without a question. Nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(const QString& caption, const QString& filter) = 0;
    // Modal windows; each returns when it has been closed.
    virtual RegistryHintChoice showRegistryHint() = 0;
    virtual void showNamingHint() = 0;
    // Not blocking.
    virtual void showTransferLog() = 0;

    // A message box of these parts.
    Message::Button ask(const QString& caption, const QString& text, Message::Icon icon, int buttons,
                        Message::Button defaultButton)
    {
        return ask(Message::Box{caption, text, icon, buttons, defaultButton});
    }
    // A warning with the one button "OK".
    void warn(const QString& caption, const QString& text)
    {
        ask(caption, text, Message::Icon::Warning, Message::Ok, Message::Ok);
    }
};

// What the program's logic asks of its windows: the questions, and the main window's own.
class MainView : public Questions
{
public:
    // Shows the state of the model and lets the window process pending events.
    virtual void processEvents() = 0;
    virtual void showProjectSettings() = 0;
    virtual void showAbout() = 0;
    // The window "Ausschlüsse" over the main controller's LeftOutEditor, opened already.
    virtual void showLeftOut() = 0;
    virtual void showHelp() = 0;
    virtual void closeMainWindow() = 0;
};

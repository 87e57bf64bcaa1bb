#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a start with a command asks for: one operation for one project, without a window.
//   webkiste [--config-dir DIR] --project NAME|NUMBER (--search | --publish | --check [--publish]
//            | --backup DIR) [--trust FINGERPRINT] [--quiet | --verbose]
struct CommandLine
{
    enum class Action { Search, Publish, Backup, Check };
    // How a run ends; scripts decide by it.
    enum Exit {
        Done = 0,
        ChangesFound = 1,  // --search found something to send, --check a server that differs
        Usage = 2,         // the command line, or a project that cannot be worked on as it stands
        NotConnected = 3,  // no connection, login refused, server directory missing
        TransferFailed = 4, // nothing recorded
        NamesRefused = 5,
        TrustNeeded = 6,
        AlreadyRunning = 7,
    };

    Action action = Action::Search;
    QString project;
    QString backupFolder;
    QString trust;
    bool quiet = false, verbose = false, help = false;
    // --check: what the server's listing shows differs is found besides the search's changes
    // (with --publish: and sent).
    bool checksServer = false;

    // Whether the arguments (the program's name first) ask for a command at all: any word with
    // two dashes but `--config-dir DIR`, and "-h", do. Without one, the windows start and get the
    // arguments (Qt's window options have one dash).
    static bool asksForCommand(const QStringList& arguments);
    // The request, or a German text that says what is wrong with the arguments.
    struct Parsed;
    static Parsed parse(const QStringList& arguments);
    // The text of --help, German.
    static QString helpText();
    // The short form, for a wrong command line.
    static QString usageLine();
};

struct CommandLine::Parsed
{
    std::optional<CommandLine> command;
    QString error;
};

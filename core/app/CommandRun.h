#pragma once

#include "ChangeSet.h"
#include "CommandLine.h"
#include "FtpClient.h"
#include "MainState.h"
#include "MainView.h"
#include "MainWindowModel.h"
#include "CancelToken.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "ServerCheck.h"
#include "Services.h"
#include "TransferLog.h"

#include <optional>

class CommandOutput;

// One operation for one project without a window: the change search, the update run, the check
// of the server or the backup, the same operations the main window starts. It answers their questions itself and
// never waits for a person: where the window would ask, the run ends with an exit code (see
// CommandLine::Exit). What the window would show in its status line and memo goes to standard
// output, the FTP protocol too with --verbose; message boxes go to standard error.
class CommandRun : public MainView
{
public:
    CommandRun(Services services, CommandOutput& output);
    ~CommandRun() override;

    // The exit code.
    int run(const CommandLine& command);

    // The questions of the operations, answered without a person.
    void processEvents() override;
    Message::Button ask(const Message::Box& box) override;
    bool trustServer(const ServerIdentity& identity, const Message::Box& question) override;
    std::optional<QString> chooseFolder(const FolderChoice&) override { return std::nullopt; }
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override { return std::nullopt; }
    RegistryHintChoice showRegistryHint() override;
    void showNamingHint() override {}
    void showProjectSettings() override {}
    void showAbout() override {}
    void showLeftOut() override {}
    void showTransferLog() override {}
    void showHelp() override {}
    void closeMainWindow() override {}

    // Whether `given` (as --trust takes it: with or without "SHA256:", a certificate's in hex
    // with or without colons, any letter case) names the fingerprint `shown`.
    static bool sameFingerprint(const QString& given, const QString& shown);

private:
    // The project the command names, loaded as the window loads it; an exit code when none.
    std::optional<int> loadProject();
    std::optional<int> findProject(const QStringList& names) const;
    int searchAndPublish();
    // --check, and --check --publish.
    // The check `--check` asks for, or the one a publish makes first.
    int checkServer(ServerCheck::Purpose purpose = ServerCheck::Purpose::Check);
    // Sends what a search or a check found a moment ago, for this project.
    int publish(const ChangeSet& changes, const QString& closingLine);
    int backup();
    std::optional<int> checkSearch(const std::optional<ChangeSet>& changes);
    void printLists(const ChangeSet& changes);
    // The run could not connect: a server identity nobody vouches for, or no connection.
    int notConnected();
    // What the operations wrote to the memo and the protocol since the last look.
    void flush();
    int finish(int exit, const QString& closingLine);

    Services m_services;
    CommandOutput& m_output;
    CommandLine m_command;
    MainState m_state;
    MainWindowModel m_model;
    TransferLog m_log;
    Reporter m_report;
    CancelToken m_cancel;
    ProjectPlaces m_places;
    qsizetype m_memoShown = 0, m_protocolShown = 0, m_errorsShown = 0;
    // The server identity the run did not trust.
    std::optional<ServerIdentity> m_untrusted;
    bool m_registryMissing = false;
};

// The program `webkiste`: with a command, one operation for one project without a window;
// without one, it becomes the window program beside it. It loads no window library itself, so
// a command runs where there is no display.
#include "CommandLine.h"
#include "CommandRun.h"
#include "ConfigurationFolder.h"
#include "ConfigurationLock.h"
#include "ConsoleOutput.h"
#include "CurlFtpClient.h"
#include "IniSettingsStore.h"
#include "LocaleTimeFormats.h"
#include "PosixFileSystem.h"
#include "ProcessSecrets.h"
#include "SodiumDataProtection.h"
#include "SystemClock.h"
#include "TrustedServers.h"
#include "WindowProgram.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <vector>

namespace {

int runCommand(const CommandLine& command, const ConfigurationFolder& config, ConsoleOutput& output)
{
    // As the window does: one program per configuration folder.
    ConfigurationLock lock(config.path);
    if (const Status taken = lock.acquire(); !taken) {
        output.printError(taken.error);
        return lock.isHeldElsewhere() ? CommandLine::AlreadyRunning : CommandLine::Usage;
    }
    PosixFileSystem fs;
    const auto trusted = std::make_shared<TrustedServers>(config.path);
    CurlFtpClient ftp(CurlFtpClient::Timeouts{}, trusted);
    SodiumDataProtection protection(config.keyFile());
    IniSettingsStore settings(config.path);
    SystemClock clock;
    const auto newFtpClient = [trusted] { return std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{}, trusted); };
    CommandRun run(Services{fs, ftp, protection, settings, clock, localeTimeFormats(), QDir::currentPath(),
                            newFtpClient, config.path},
                   output);
    return run.run(command);
}

} // namespace

int main(int argc, char* argv[])
{
    // Before any password is read.
    keepSecretsOutOfDumps();
    // A reader of the output that went away (`| head`) must not end a run half-way: what is
    // printed then is lost, the run goes on and its exit code still says how it ended.
    std::signal(SIGPIPE, SIG_IGN);
    // The window program gets the arguments as they came.
    std::vector<char*> given(argv, argv + argc + 1);
    QCoreApplication app(argc, argv);
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList arguments = QCoreApplication::arguments();

    ConsoleOutput output;
    if (!CommandLine::asksForCommand(arguments)) {
        output.printError(WindowProgram::replaceProcess(programFolder, given.data()));
        return CommandLine::Usage;
    }

    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    if (!parsed.command) {
        output.printError(parsed.error + QLatin1Char('\n') + CommandLine::usageLine());
        return CommandLine::Usage;
    }
    if (parsed.command->help) {
        output.print(CommandLine::helpText());
        return CommandLine::Done;
    }
    QString error;
    const std::optional<ConfigurationFolder> config = ConfigurationFolder::choose(arguments, programFolder, &error);
    if (!config) {
        output.printError(error);
        return CommandLine::Usage;
    }
    return runCommand(*parsed.command, *config, output);
}

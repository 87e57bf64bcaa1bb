// The update run and the backup of webkiste_bench, started through the real main window as a
// click starts them, so that scripts/bench can set the window's processor time against the run
// without one. Any platform plugin does (scripts/bench uses offscreen; with an accessibility bus
// the windows' accessibility is measured too).
//   webkiste_window_bench update ROOT HOST USER PASSWORD   sends the whole site (no registries)
//   webkiste_window_bench backup ROOT HOST USER PASSWORD   downloads the server folder below ROOT
// The server directory is WEBKISTE_BENCH_SERVER_DIRECTORY (default /site/). Prints "seconds",
// "cpu_seconds" (processor time of the process, user and system, over the click), whether the
// accessibility was active, and the status line the window shows at the end.
#include "BenchSupport.h"
#include "MainWindow.h"
#include "PosixFileSystem.h"
#include "ProgramWindows.h"
#include "Registry.h"
#include "ScriptedView.h"
#include "StructureListing.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: webkiste_window_bench update|backup ROOT HOST USER PASSWORD\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    if (mode != QLatin1String("update") && mode != QLatin1String("backup")) {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    ProgramWindows::setUpApplication();

    PosixFileSystem fs;
    TemporaryServices services(fs);
    ProgramWindows windows(services.services());
    MainWindow& window = windows.mainWindow();
    // Every question gets its default button; the backup's folder is ROOT.
    ScriptedView answers;
    window.answerQuestionsWith(&answers);
    windows.show();
    QCoreApplication::processEvents();

    MainController& c = windows.controller();
    c.setLocalDirectory(root);
    const QByteArray serverDirectory = qgetenv("WEBKISTE_BENCH_SERVER_DIRECTORY");
    c.state().serverDirectory = serverDirectory.isEmpty() ? QStringLiteral("/site/") : QString::fromUtf8(serverDirectory);
    c.state().serverAddress = QString::fromLocal8Bit(argv[3]);
    c.state().userName = QString::fromLocal8Bit(argv[4]);
    c.state().password = QString::fromLocal8Bit(argv[5]);
    window.refresh();
    QCoreApplication::processEvents();

    QAbstractButton* click = nullptr;
    QAction* menuEntry = nullptr;
    if (mode == QLatin1String("update")) {
        // As webkiste_bench: empty registries make the search find everything new, then they go,
        // so that the run sends the whole site to a server folder without any.
        markEverythingNew(c, fs);
        window.refresh();
        window.findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
        removeMarks(c, fs);
        click = window.findChild<QPushButton*>(QStringLiteral("updateButton"));
        if (!click->isEnabled()) {
            std::fprintf(stderr, "the search found nothing to send: %s (%lld files)\n", qPrintable(c.model().statusText),
                         static_cast<long long>(c.model().filesToUpload.items.size()));
            return 1;
        }
    } else {
        answers.folders = {root};
        menuEntry = window.findChild<QAction*>(QStringLiteral("downloadBackupAction"));
    }

    // A window of its own (the project settings after a failed login) would wait for a user.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [] {
        if (const QWidget* modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "the run opened \"%s\"\n", qPrintable(modal->windowTitle()));
            std::_Exit(1);
        }
    });
    watchdog.start(500);

    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processorSeconds();
    // The click runs the whole operation before it returns, as in the program.
    if (click)
        click->click();
    else
        menuEntry->trigger();
    const double cpuSeconds = processorSeconds() - cpuStart;
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("seconds %.3f\n", seconds);
    std::printf("cpu_seconds %.3f\n", cpuSeconds);
    std::printf("accessibility_active %d\n", QAccessible::isActive() ? 1 : 0);
    std::printf("errors %lld status %s\n", static_cast<long long>(c.log().errors().size()),
                qPrintable(window.findChild<QLabel*>(QStringLiteral("statusLine"))->text()));
    return 0;
}

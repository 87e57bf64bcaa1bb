#pragma once

#include "ChangeSet.h"
#include "FileSystem.h"
#include "IgnoreRules.h"
#include "MainState.h"
#include "MainView.h"
#include "MainWindowModel.h"
#include "Services.h"
#include "TransferLog.h"

#include <QElapsedTimer>
#include <QHash>

#include <cstddef>

#include <optional>

// What every operation works with: the services, the view, the main window's state and model,
// the transfer log, and the small steps they all take. The main controller owns it.
// "1 Datei gesichert", "3 Dateien gesichert": a count with the word that fits it.
QString counted(qsizetype n, const char* one, const char* many);

// The share of the big bar one item of an update run or a backup takes; a transfer fills its
// share by bytes.
constexpr int kBarUnitsPerItem = 100;

class OperationContext
{
public:
    OperationContext(Services& services, MainView& view, MainState& state, MainWindowModel& model,
                     TransferLog& log);

    Services& services;
    MainView& view;
    MainState& state;
    MainWindowModel& model;
    TransferLog& log;
    // The user asked to stop the running transfer operation.
    bool cancelRequested = false;

    FileSystem& fs() const { return services.fs; }
    FtpClient& ftp() const { return services.ftp; }
    const TimeFormats& formats() const { return services.formats; }

    // A status text: on the status line and as a new line of the memo.
    void status(const QString& text);
    // On the status line only.
    void statusOnly(const QString& text);
    // As a new line of the memo only.
    void memo(const QString& text);
    // Lets the window process pending events, at most every few dozen milliseconds.
    void pump();
    Message::Button ask(const QString& caption, const QString& text, Message::Icon icon, int buttons,
                        Message::Button defaultButton);
    // A warning with the one button "OK".
    void warn(const QString& caption, const QString& text);

    // Busy or not, and the controls enabled accordingly.
    void setLocked(bool locked);
    // Enables the controls as the busy flag and the view say.
    void applyLock();
    void markLocalDirectoryInvalid();
    // The structure list shows these folders; it hides while the listing reads them.
    void showStructure(const QStringList& folders);
    void showStructureHidden(bool hidden);
    // Ends a phase: its caption emptied, the bar back to 0.
    void endPhase();
    // Whether the running operation can be cancelled now (the cancel button shows); allowing it
    // forgets an earlier request.
    void allowCancel(bool allowed);
    // Says in the protocol and the memo that the user cancelled the run.
    void reportCancelled();
    // The line beside the phase caption while files move ("3 von 12 Dateien · 1,2 MB/s ·
    // noch 5 s") and the big bar from `barStart` by bytes over `barUnits`.
    void showTransferProgress(std::size_t filesDone, std::size_t files, qint64 bytes, qint64 totalBytes,
                              qint64 elapsedMs, int barStart, int barUnits);


    // The local directory in use, without a trailing separator.
    QString localRoot() const;
    // The server directory without its closing "/" ("" for the server's root).
    QString serverBase() const;
    // The server folder of a local directory below the local root (a trailing separator stays).
    QString serverPathOf(const QString& localDirectory) const;
    // The offset from UTC that registry times are written with.
    int utcOffset() const;
    // How many connections transfers may use at once (1 to 8; 4 unless the user set it), kept
    // with the user's settings.
    int transferConnections() const;
    void setTransferConnections(int connections);

private:
    QElapsedTimer m_pumpTimer;
};

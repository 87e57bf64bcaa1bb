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
    // What the last change search found, as the window shows it. It is worth sending only while
    // it is fresh (isCurrent).
    std::optional<ChangeSet> changes;
    // The user asked to stop the running transfer operation.
    bool cancelRequested = false;
    // How long the last login of the operation's own connection took, in milliseconds; -1
    // before one. More connections pay only for work that would take longer than that.
    qint64 loginMs = -1;
    // What one command of that connection took to be answered (the check of the server
    // directory), in nanoseconds; -1 before one. The guess of what a transfer takes before one
    // has been timed.
    qint64 roundTripNs = -1;
    // What the structure listing read of every folder, when asked to keep it: the entries with
    // times, so that the operation after it reads each folder once.
    QHash<QString, std::vector<DirEntry>> folderEntries;
    // What the user leaves out, as the last structure listing read it.
    IgnoreRules leftOut;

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

    // Something happened that changes what a search would find or where it would be sent
    // (another project or local directory, registries written or removed, a backup, a re-sync,
    // a newer search): every change set found before is stale from now on.
    void changesMadeStale() { ++m_moment; }
    quint64 moment() const { return m_moment; }
    // The project and places a search works for now.
    ChangeOwner owner() const;
    // Whether a change set was found for the present project since the last such event.
    bool isCurrent(const ChangeSet& changes) const { return changes.moment == m_moment && changes.owner == owner(); }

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
    // A directory's entries with times: those the listing kept (given up here), else read now.
    // What the user leaves out is not among them.
    std::optional<std::vector<DirEntry>> takeFolderEntries(const QString& directory);
    // A local directory's path below the local root with "/" after every name ("" for the root),
    // as the rules of what is left out name it.
    QString relativeFolder(const QString& localDirectory) const;
    // Takes what the user leaves out from a directory's entries ("." and ".." first).
    void dropLeftOut(std::vector<DirEntry>& entries, const QString& localDirectory) const;

private:
    QElapsedTimer m_pumpTimer;
    quint64 m_moment = 0;
};

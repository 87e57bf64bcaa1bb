#pragma once

#include "MainState.h"
#include "MainWindowModel.h"
#include "TransferLog.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

// "1 Datei gesichert", "3 Dateien gesichert": a count with the word that fits it.
QString counted(qsizetype n, const char* one, const char* many);

// The share of the big bar one item of an update run or a backup takes; a transfer fills its
// share by bytes.
constexpr int kBarUnitsPerItem = 100;

// Where an operation tells what it does: the status line and the memo, the phase with its bar,
// the lists it works on, the lock of the controls, and the FTP protocol. It writes the model of
// a window (the main window's, or the one a run without a window prints from) and lets that
// window show it.
class Reporter
{
public:
    // `show` lets the window show the model and process pending events.
    Reporter(MainWindowModel& model, MainState& state, TransferLog& log, std::function<void()> show);

    // The FTP protocol.
    TransferLog& log() { return m_log; }

    // A status text: on the status line and as a new line of the memo.
    void status(const QString& text);
    // On the status line only.
    void statusOnly(const QString& text);
    // As a new line of the memo only.
    void memo(const QString& text);
    // Lets the window show what changed and process pending events: at once, or at most every
    // few dozen milliseconds (pump).
    void show();
    void pump();

    // The phase: its caption, and its bar's length and position.
    void setPhase(const QString& caption);
    void setProgressMax(int length);
    void setProgress(int position);
    void advance(int steps = 1);
    int progress() const;
    // Ends a phase: its caption emptied, the bar back to 0.
    void endPhase();
    // The bar of the file that moves now, out of 1000.
    void showFileProgress(int position);
    // The line beside the phase caption while files move ("3 von 12 Dateien · 1,2 MB/s ·
    // noch 5 s") and the big bar from `barStart` by bytes over `barUnits`.
    void showTransferProgress(std::size_t filesDone, std::size_t files, qint64 bytes, qint64 totalBytes,
                              qint64 elapsedMs, int barStart, int barUnits);
    void clearTransferProgress();

    // The window's four lists (the folders to make, to remove, the files to upload, to delete)
    // show these.
    void showLists(const QStringList& localFolders, const QStringList& serverFolders, const QStringList& localFiles,
                   const QStringList& serverFiles);
    void clearLists();
    // Empties the four lists; the window shows that with what they show next.
    void emptyLists();
    // The captions of the frames of the local and the server lists.
    void showCaptions(const QString& local, const QString& server);
    // The structure list shows these folders; it hides while the listing reads them.
    void showStructure(const QStringList& folders);
    void showStructureHidden(bool hidden);
    // The naming hint window's list of what the name check refused.
    void showNamingHintPaths(const QStringList& paths);

    // What the structure listing found out about the local directory (LocalDirStatus).
    void localDirectoryFound(int status);
    int localDirectoryStatus() const;
    void markLocalDirectoryInvalid();

    // Busy or not, and the controls enabled accordingly.
    void setLocked(bool locked);
    // The update button takes no click: there is nothing (more) to send.
    void withdrawUpdate();
    // Whether the running operation can be cancelled now (the cancel button shows).
    void allowCancel(bool allowed);
    // Says in the protocol and the memo that the user cancelled the run.
    void reportCancelled();

private:
    MainWindowModel& m_model;
    MainState& m_state;
    TransferLog& m_log;
    std::function<void()> m_show;
    QElapsedTimer m_pumpTimer;
};

// Enables the controls of the main window as the busy flag and the view say.
void applyLock(const MainState& state, MainWindowModel& model);

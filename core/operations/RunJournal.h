#pragma once

#include "FileSystem.h"
#include "ProjectPlaces.h"
#include "SearchRecord.h"
#include "Status.h"
#include "TimeText.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>

// What the server confirmed while a run went on, written item by item as it comes into a file
// beside the site's root registry. A run that fails, is cancelled or is killed thus still
// leaves the registries knowing what arrived: the next search puts the confirmations into
// them first (settle), so that it finds exactly what is still to do, and nothing that arrived
// is sent again. The file also names the server folders an unfinished run sent into; the next
// run to that server looks at them before it sends (the leftovers of uploads cut off there).
//
// The file is plain text, one entry a line, each field percent-encoded:
//   "T <server> <server folder>"     an unfinished run to <server> sent into that folder
//   "S <directory> <registry line>"  the registry of the local directory takes that line
//   "D <directory> <name>"           the registry of the local directory forgets that name
// Putting an entry into the registries twice changes nothing: a settle cut short is repeated.
class RunJournal
{
public:
    static QString fileName() { return QStringLiteral("zzz.rgs.webkiste-journal"); }
    // The server a run goes to, as the journal names it: user, address and server directory.
    static QString serverOf(const ProjectPlaces& places)
    {
        return places.userName + QLatin1Char('@') + places.serverAddress + places.serverDirectory;
    }

    // For a run to `server` (its address and directory) of a change set whose search saw
    // `record`, which outlives the journal.
    RunJournal(FileSystem& fs, const QString& localRoot, QString server, const SearchRecord& record);

    // The server folders the run sends into, on the disk before anything is sent; they take
    // the place of those an earlier run to this server left. The entries `doubted` (directory
    // and name) are forgotten by their registries unless the run confirms them: where the
    // server was found to lack what a registry records, a run that fails leaves it to be sent.
    Status begin(const QStringList& serverFolders, const QList<std::pair<QString, QString>>& doubted = {});
    // The entry `name` of the local `directory` is on the server as the search saw it: its
    // registry takes the line the search made for it. From any thread.
    void confirmArrived(const QString& directory, const QString& name);
    // The entry `name` of `directory` is gone from the server: its registry forgets it.
    void confirmGone(const QString& directory, const QString& name);
    // How many entries were confirmed so far.
    qsizetype confirmations() const;

    // Puts the confirmations a journal holds into the registries of the directories that are
    // still there inside the local root, and keeps only the folders to look at. A failure
    // leaves the journal as it was (the registries written so far hold confirmed truths).
    struct Settled
    {
        qsizetype registries = 0; // registries changed
        Status status;
        QStringList servers; // those the unfinished runs went to, as serverOf names them
    };
    static Settled settle(FileSystem& fs, const QString& localRoot, const TimeFormats& formats, int utcOffset);
    // The folders an unfinished run to `server` sent into.
    static QStringList foldersToLookAt(const FileSystem& fs, const QString& localRoot, const QString& server);
    // A run to `server` ended and its registries were written: what it journalled is in them,
    // and its folders need no look. Other servers' folders stay.
    static Status forget(FileSystem& fs, const QString& localRoot, const QString& server);
    // The registries were made anew from what the site holds: what runs confirmed before is
    // no longer theirs to add. The folders to look at stay.
    static Status dropConfirmations(FileSystem& fs, const QString& localRoot);

    static QString pathIn(const QString& localRoot, QChar separator);

private:
    void append(char kind, const QString& first, const QString& second);
    // The line the search made for `name` in `directory`; empty when it made none.
    QString recordedLine(const QString& directory, const QString& name);

    FileSystem& m_fs;
    QString m_localRoot, m_server, m_path;
    const SearchRecord& m_record;
    mutable std::mutex m_mutex;
    qsizetype m_confirmations = 0;
    std::chrono::steady_clock::time_point m_flushed;
    // The lines of the directory looked up last, by name: uploads come folder by folder.
    QString m_linesOf;
    QHash<QString, QString> m_lines;
};

#pragma once

#include "CancelToken.h"
#include "ChangeItem.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"
#include "Status.h"

#include <QHash>
#include <QString>

class FtpClient;
class IgnoreRules;
class ParallelTransfers;
struct ServerIdentity;

// The FTP steps the update run and the backup share: connecting and checking the server
// directory, the walk through the server folders to be removed or saved, entering a folder,
// closing the connection, and offering the log after errors.
class FtpSession
{
public:
    FtpSession(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel);

    // The two wordings of the connection failure's question.
    enum class Wording { UpdateRun, Backup };
    // Whether the connection stands, in the server directory; where not, whether the user asked
    // to check the project's settings now (the failure's question answered with "OK").
    struct Connection
    {
        bool connected = false;
        bool settingsWanted = false;
        // What the login took, in milliseconds: more connections pay only for work that would
        // take longer. -1 when unknown.
        qint64 loginMs = -1;
        // What one command took to be answered (the check of the server directory), in
        // nanoseconds: the guess of what a transfer takes before one has been timed. -1 when
        // unknown.
        qint64 roundTripNs = -1;
        explicit operator bool() const { return connected; }
    };
    // Connects, logs in and enters the server directory; on failure says so, releases the
    // lock and returns what the user answered.
    Connection ConnectAndVerify(Wording wording);

    enum class WalkResult { Complete, FolderFailed, ListingFailed };
    struct Walk
    {
        WalkResult result = WalkResult::Complete;
        // Folders that could not be entered: failures the error list has no entry for.
        int foldersFailed = 0;
        // Listings that failed, or a walk stopped for a server that invents folders.
        int listingsFailed = 0;
        // Every failure of the walk: what the summary of a run counts.
        int failures() const { return foldersFailed + listingsFailed; }
        // The server folders (paths without a closing "/") that hold something left out.
        QStringList holdingLeftOut;
    };
    // Walks `folders` (server items) as a queue, adding every folder below them to it and every
    // file inside them to `files`; with listedSizes, also the sizes the listings give for the
    // files, by their paths. With `leftOut`, what the user leaves out is passed over, and the
    // folders that hold it are named in the result. With `connections` (an open queue), the
    // folders are read there, several at once, instead of on the operation's own connection.
    // With `listedTimes`, also when the files were last written, by their paths, where the
    // server gives a machine listing (MLSD).
    Walk ExpandServerFolders(const QString& statusText, QList<ChangeItem>& folders, QList<ChangeItem>& files,
                             QHash<QString, qint64>* listedSizes = nullptr, const IgnoreRules* leftOut = nullptr,
                             ParallelTransfers* connections = nullptr, QHash<QString, qint64>* listedTimes = nullptr);

    // Enters a server folder; "" is the server's root.
    Status enterDirectory(const QString& path);
    // Takes a server folder for the names that follow, without entering it where the protocol
    // names files by full path; "" is the server's root.
    Status useDirectory(const QString& path);
    // Whether an entry of a server folder verifiably no longer exists: the folder lists without
    // it, or the folder is itself gone. A name starting with "." counts as gone from a listing
    // only where the server showed hidden names in it; many leave them out otherwise.
    bool isGone(const QString& folder, const QString& name);
    // Whether a folder's names listing holds the name, spelled exactly so.
    bool isListed(const QString& folder, const QString& name);
    // Whether a folder's detailed listing shows the entry as a plain file.
    bool isListedAsFile(const QString& folder, const QString& name);
    // Whether a path lies inside the project's server directory: the server directory or a
    // folder below it, given without "." or ".." and with a plain name.
    bool isInsideServerDirectory(const QString& folder, const QString& name) const;
    void closeConnection();
    // "Bei der Übertragung sind Fehler aufgetreten": opens the FTP log on OK.
    void offerTransferLog();

private:
    Status connectAndLogin();
    // Asks whether to trust a certificate no authority vouches for, or a host key.
    bool userTrusts(const ServerIdentity& identity);
    // Whether the user wants to check the settings.
    bool reportNotConnected(Wording wording, const Status& why);
    bool reportDirectoryMissing(const QString& directory);
    struct FolderRead;
    static FolderRead readFolder(FtpClient& ftp, const QString& base, const ChangeItem& item, bool withTimes);
    // Takes one server folder's listings into the walk's lists.
    void takeListing(const QString& folder, const FolderRead& read, QList<ChangeItem>& folders, QList<ChangeItem>& files,
                     qsizetype& remaining, QHash<QString, qint64>* listedSizes, const IgnoreRules* leftOut,
                     Walk& walk, QHash<QString, qint64>* listedTimes);

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    CancelToken& m_cancel;
    qint64 m_loginMs = -1; // of the last login
};

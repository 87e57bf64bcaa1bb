#include "FtpSession.h"

#include "ChangeItem.h"
#include "DetailedListing.h"
#include "FtpClient.h"
#include "IgnoreRules.h"
#include "ParallelTransfers.h"
#include "ServerAddress.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <memory>


namespace {
// Folders deeper than this below the server directory are taken for a server that invents
// them: no real site nests that deep, and the paths the registries hold are far shorter.
constexpr qsizetype kMaxWalkDepth = 100;
// As many folders as no real site holds (a site of 100,000 files has about 5,000).
constexpr qsizetype kMaxWalkFolders = 250000;

qsizetype depthOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
}

} // namespace

FtpSession::FtpSession(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel)
    : m_places(places), m_services(services), m_report(report), m_questions(questions), m_cancel(cancel) {}

FtpSession::Connection FtpSession::ConnectAndVerify(Wording wording)
{
    m_report.statusOnly(QStringLiteral("Verbinde mit FTP-Server ") + m_places.serverAddress);
    m_report.memo(QStringLiteral("Verbinde mit FTP-Server "));
    m_report.log().addSeparator();
    m_report.log().add(QStringLiteral("   try to connect Server ---> ") + m_places.serverAddress);
    m_report.show();
    const Status connected = connectAndLogin();
    if (!connected)
        return {false, reportNotConnected(wording, connected)};
    Connection connection{true, false, m_loginMs};
    m_report.status(QStringLiteral("Verbunden mit FTP-Server ") + m_places.serverAddress);
    m_report.log().add(QStringLiteral("   Webkiste connected"));
    m_report.log().add(QStringLiteral("   search for specified directory ---> ") + m_places.serverDirectory);
    const QString directory = m_places.serverBase();
    // The root is there, whatever the server answers; it is entered all the same, so that one
    // command is timed: the guess of what an upload takes before the first one is done.
    const bool root = directory.isEmpty();
    QElapsedTimer check;
    check.start();
    const Status entered = m_services.ftp.changeDirectory(root ? QStringLiteral("/") : directory);
    connection.roundTripNs = entered ? check.nsecsElapsed() : -1;
    if (!entered && !root)
        return {false, reportDirectoryMissing(directory)};
    m_report.log().add(QStringLiteral("   directory found [OK]"));
    return connection;
}

// Connects and logs in. A certificate that no authority vouches for is shown to the user, and
// connected with once they trust it; a server that shows yet another one is asked about again,
// a few times at most.
Status FtpSession::connectAndLogin()
{
    // What the login takes, without the user's time over a question: the measure of whether
    // more connections pay.
    const auto logIn = [this] {
        QElapsedTimer login;
        login.start();
        Status done = m_services.ftp.connectAndLogin(m_places.serverAddress, m_places.userName, m_places.password);
        m_loginMs = done ? login.elapsed() : -1;
        return done;
    };
    Status connected = logIn();
    for (int question = 0; !connected && question < 3; ++question) {
        const std::optional<ServerIdentity> identity = m_services.ftp.unconfirmedIdentity();
        if (!identity || !userTrusts(*identity))
            break;
        const Status trusted = m_services.ftp.trustIdentity(*identity);
        if (!trusted)
            return trusted;
        m_report.log().add(QStringLiteral("   identity trusted by the user ---> ") + identity->fingerprint);
        connected = logIn();
    }
    return connected;
}

bool FtpSession::userTrusts(const ServerIdentity& identity)
{
    const bool certificate = identity.kind == ServerIdentity::Kind::Certificate;
    const QString noun = certificate ? QStringLiteral("Zertifikat") : QStringLiteral("Schlüssel");
    const QString details =
        certificate ? QStringLiteral("%1\n\nAusgestellt für: %2\nAusgestellt von: %3\nGültig vom %4 bis %5\n"
                                     "SHA-256-Fingerabdruck:\n%6\n\n")
                          .arg(identity.problem, identity.subject, identity.issuer, identity.validFrom,
                               identity.validUntil, identity.fingerprint)
                    : QStringLiteral("Schlüsseltyp: %1\nSHA-256-Fingerabdruck:\n%2\n\n")
                          .arg(identity.subject, identity.fingerprint);
    const auto ask = [this, &identity](const QString& caption, const QString& text, Message::Icon icon) {
        return m_questions.trustServer(identity, {caption, text, icon, Message::Yes | Message::No, Message::No});
    };
    if (identity.changed)
        return ask(certificate ? QStringLiteral("Warnung: Zertifikat geändert!")
                               : QStringLiteral("Warnung: Schlüssel des Servers geändert!"),
                   QStringLiteral("Der Server %1 weist sich mit einem anderen %2 aus als dem, dem Sie vertraut "
                                  "haben! Vielleicht hört jemand die Verbindung ab und gibt sich als Ihr "
                                  "Server aus. Es kann auch sein, dass %3.\n\n")
                           .arg(identity.server, noun,
                                certificate ? QStringLiteral("Ihr Provider ein neues Zertifikat eingerichtet hat")
                                            : QStringLiteral("der Server neu eingerichtet wurde"))
                       + details
                       + QStringLiteral("Vertrauen Sie dem neuen %1 nur, wenn Ihr Provider den Wechsel "
                                        "bestätigt und denselben Fingerabdruck nennt. Dem neuen %1 ab jetzt "
                                        "vertrauen?")
                             .arg(noun),
                   Message::Icon::Warning);
    return ask(QStringLiteral("%1 des Servers prüfen").arg(noun),
               QStringLiteral("Der Server ") + identity.server
                   + (certificate ? QStringLiteral(" weist sich mit einem Zertifikat aus, dem das System nicht "
                                                   "vertraut.\n")
                                  : QStringLiteral(" ist noch unbekannt. Er weist sich mit diesem Schlüssel "
                                                   "aus:\n\n"))
                   + details
                   + QStringLiteral("Vertrauen Sie ihm nur, wenn Ihr Provider denselben Fingerabdruck nennt. "
                                    "Diesem %1 für diesen Server ab jetzt vertrauen?")
                         .arg(noun),
               Message::Icon::Question);
}

bool FtpSession::reportNotConnected(Wording wording, const Status& why)
{
    QString text = wording == Wording::UpdateRun
                       ? QStringLiteral("Entweder besteht keine Internetverbindung oder die Zugangsdaten sind "
                                        "fehlerhaft, jetzt prüfen?")
                       : QStringLiteral("Entweder besteht keine Internetverbindung oder die Zugangsdaten sind "
                                        "Fehlerhaft, jetzt Prüfen?");
    // Which server did what comes first, over every protocol.
    const bool told = !why.error.isEmpty();
    if (told)
        text = why.error + (why.error.endsWith(QLatin1Char('.')) ? QStringLiteral("\n\n") : QStringLiteral(".\n\n"))
               + text;
    const Message::Button answer = m_questions.ask(QStringLiteral("Verbindung zum Server konnte nicht hergestellt werden!"), text,
                                         Message::Icon::Warning, Message::Ok | Message::Cancel, Message::Ok);
    m_report.status(QStringLiteral("Fehler beim Verbinden mit dem FTP-Server") + m_places.serverAddress);
    const QString tag = m_report.log().freshTag();
    if (told)
        m_report.log().addError(tag, QStringLiteral(" ") + why.error);
    m_report.log().addError(tag, QStringLiteral(" please check FTP login data"));
    m_report.log().addWithTag(tag, QStringLiteral("   Webkiste not connected [FAILURE]"));
    m_report.log().addSeparator();
    m_report.setLocked(false);
    return answer == Message::Ok;
}

bool FtpSession::reportDirectoryMissing(const QString& directory)
{
    const QString tag = m_report.log().add(QStringLiteral("   directory dos not exist [FAILURE]   make sure you "
                                                 "have a / in front and at the end !"));
    m_report.statusOnly(QStringLiteral("Angegebenes Serververzeichnis ist nicht vorhanden, bitte prüfen!"));
    const Message::Button answer = m_questions.ask(
        QStringLiteral("Verzeichnisprüfung fehlgeschlagen!"),
        QStringLiteral("Angegebenes Serververzeichnis  ") + directory + QStringLiteral("/  ist nicht vorhanden, jetzt prüfen?"),
        Message::Icon::Warning, Message::Ok | Message::Cancel, Message::Ok);
    m_report.memo(QStringLiteral("Angegebenes Serververzeichnis ist nicht vorhanden, bitte prüfen!"));
    m_report.setProgress(0);
    m_services.ftp.quit();
    m_report.log().addError(tag, QStringLiteral(" please check FTP server path"));
    m_report.log().addWithTag(tag, QStringLiteral("   Webkiste disconnected"));
    m_report.log().addSeparator();
    m_report.setLocked(false);
    return answer == Message::Ok;
}

// What reading one server folder found: whether it could be entered and, where not, whether it
// is gone or listed as a file; where it could, its listings.
struct FtpSession::FolderRead
{
    bool done = false; // read at all (a connection took the job)
    bool entered = false, gone = false, listedAsFile = false;
    Status listed = Status::success(); // why the listings failed
    QStringList detailed, names;
    QStringList facts; // the machine listing, where asked for and given
};

namespace {
Status enterOn(FtpClient& ftp, const QString& path)
{
    return ftp.changeDirectory(path.isEmpty() ? QStringLiteral("/") : path);
}

// Whether an entry of a server folder verifiably no longer exists (FtpSession::isGone), asked on
// `ftp`; `base` is the server directory, the highest folder looked at.
bool isGoneOn(FtpClient& ftp, const QString& base, const QString& folder, const QString& name)
{
    if (!isPlainName(name))
        return false;
    const bool hidden = name.startsWith(QLatin1Char('.'));
    // A folder of that name that can be entered is there (some servers leave folders out of
    // names listings).
    QString inside = folder;
    if (!inside.endsWith(QLatin1Char('/')))
        inside += QLatin1Char('/');
    if (ftp.changeDirectory(inside + name))
        return false;
    if (enterOn(ftp, folder)) {
        const Result<QStringList> detailed = ftp.detailedListing();
        if (!detailed)
            return false;
        // Some servers refuse the names listing of an empty folder; a hidden name is looked
        // for in the names listing all the same, as the detailed one may have hidden it.
        if (detailed->isEmpty() && !hidden)
            return true;
        // The same name in other letter case may be the same entry on a server that ignores
        // case; a hidden name counts as gone only where the listing shows hidden names.
        const Result<QStringList> names = ftp.namesListing();
        return names && !names->contains(name, Qt::CaseInsensitive)
               && (!hidden || ftp.namesListingShowedHidden());
    }
    // The folder cannot be entered: gone if the folder itself is gone, up to the server directory.
    QString path = folder;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.startsWith(base + QLatin1Char('/')))
        return false;
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return isGoneOn(ftp, base, path.left(cut + 1), path.mid(cut + 1));
}

bool isListedAsFileOn(FtpClient& ftp, const QString& folder, const QString& name)
{
    if (!isPlainName(name) || !enterOn(ftp, folder))
        return false;
    const Result<QStringList> detailed = ftp.detailedListing();
    if (!detailed)
        return false;
    const QHash<QString, ListedEntry> entries = listedEntries(*detailed);
    const auto known = entries.constFind(name);
    return known != entries.cend() && known->kind == ListedEntry::Kind::File;
}
} // namespace

// Reads one folder of a walk on `ftp`. A folder that cannot be entered is not listed: the
// listing would be that of the folder entered last.
FtpSession::FolderRead FtpSession::readFolder(FtpClient& ftp, const QString& base, const ChangeItem& item, bool withTimes)
{
    FolderRead read;
    read.done = true;
    const Status entered = ftp.changeDirectory(item.path());
    read.entered = static_cast<bool>(entered);
    if (!read.entered) {
        const QString directory = item.directory().toString(), name = item.name().toString();
        read.gone = isGoneOn(ftp, base, directory, name);
        read.listedAsFile = !read.gone && isListedAsFileOn(ftp, directory, name);
        read.listed = read.gone || read.listedAsFile ? Status::success() : entered;
        return read;
    }
    Result<QStringList> detailed = ftp.detailedListing();
    if (!detailed) {
        read.listed = detailed.status();
        return read;
    }
    read.detailed = std::move(detailed).value();
    // Servers that leave out "." and ".." give short listings of folders that are not empty,
    // so the names listing decides what the folder holds.
    if (!read.detailed.isEmpty()) {
        Result<QStringList> names = ftp.namesListing();
        if (!names) {
            read.listed = names.status();
            return read;
        }
        read.names = std::move(names).value();
        // Where the server gives no machine listing, the files have no times: nothing fails.
        if (withTimes) {
            Result<QStringList> facts = ftp.factsListing();
            if (facts)
                read.facts = std::move(facts).value();
        }
    }
    return read;
}

FtpSession::Walk FtpSession::ExpandServerFolders(const QString& statusText, QList<ChangeItem>& folders, QList<ChangeItem>& files,
                                                QHash<QString, qint64>* listedSizes, const IgnoreRules* leftOut,
                                                ParallelTransfers* connections, QHash<QString, qint64>* listedTimes)
{
    if (folders.isEmpty())
        return {};
    m_report.show();
    m_report.status(statusText);
    Walk walk;
    const QString base = m_places.serverBase();
    // With connections of their own, each folder is read as soon as the walk knows it, on
    // whichever connection is free; the walk takes the listings in its own order all the same.
    struct Given
    {
        std::size_t job;
        std::shared_ptr<FolderRead> read;
    };
    QList<Given> given; // beside `folders`, as far as handed out
    // However the walk ends, what it handed out and no longer needs stops: all of it on a
    // cancel, the listings not yet begun otherwise.
    struct Stop
    {
        ParallelTransfers* connections;
        const CancelToken& cancel;
        ~Stop()
        {
            if (connections && cancel.isRequested())
                connections->cancel();
            else if (connections)
                connections->dropWaiting();
        }
    } stop{connections, m_cancel};
    const auto handOut = [&] {
        while (connections && given.size() < folders.size() && given.size() < kMaxWalkFolders) {
            const ChangeItem item = folders[given.size()];
            auto read = std::make_shared<FolderRead>();
            ParallelTransfers::Job job;
            job.folder = item.path();
            const bool withTimes = listedTimes != nullptr;
            job.task = [read, base, item, withTimes](FtpClient& ftp) {
                *read = readFolder(ftp, base, item, withTimes);
                return read->listed;
            };
            given.append({connections->add(std::move(job)), std::move(read)});
        }
    };
    qsizetype position = 0;
    qsizetype remaining = folders.size();
    while (remaining > 0 && !m_cancel.isRequested()) {
        handOut();
        const ChangeItem item = folders[position];
        const QString folder = item.path();
        m_report.log().add(QStringLiteral("   try to read directory ---> ") + folder);
        const bool tooDeep = depthOf(folder) - depthOf(base) > kMaxWalkDepth;
        if (tooDeep || position >= kMaxWalkFolders) {
            const QString tag = m_report.log().add(QStringLiteral("   read directory [FAILURE]"));
            m_report.log().addError(tag, tooDeep ? QStringLiteral(" folders nested deeper than %1 levels, walk stopped:  ")
                                                  .arg(kMaxWalkDepth)
                                                  + folder
                                        : QStringLiteral(" more than %1 folders, walk stopped").arg(kMaxWalkFolders));
            walk.result = WalkResult::ListingFailed;
            ++walk.listingsFailed;
            return walk;
        }
        FolderRead read;
        if (connections) {
            const Given& mine = given[position];
            const Status ran = connections->resultOf(mine.job, [&] {
                m_report.pump();
                if (m_cancel.isRequested())
                    connections->cancel();
            });
            if (mine.read->done) {
                read = std::move(*mine.read);
            } else {
                // No connection was left to read it.
                read.entered = true;
                read.listed = ran ? Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung zum Server"))
                                  : ran;
            }
        } else {
            read = readFolder(m_services.ftp, base, item, listedTimes != nullptr);
        }
        // A cancel is no folder that failed.
        if (read.listed.is(Failure::Cancelled) || m_cancel.isRequested()) {
            walk.result = WalkResult::ListingFailed;
            return walk;
        }
        if (!read.entered) {
            if (read.gone) {
                // One that is gone already (an earlier run removed it) is done.
                m_report.log().add(QStringLiteral("   directory already gone [OK]"));
            } else if (read.listedAsFile) {
                // A name without a dot recorded as a folder ("LICENSE"): the server says it is
                // a file, so it is deleted (or saved) as one.
                m_report.log().add(QStringLiteral("   listed as a file, taken as a file [OK]"));
                files.append(folders.takeAt(position));
                if (connections)
                    given.removeAt(position);
                --remaining;
                continue;
            } else {
                m_report.log().add(QStringLiteral("   read directory [FAILURE]"));
                walk.result = WalkResult::FolderFailed;
                ++walk.foldersFailed;
            }
        } else {
            m_report.log().add(QStringLiteral("   read directory [OK]"));
            if (!read.listed) {
                const QString tag = m_report.log().add(QStringLiteral("   read directory [FAILURE]"));
                m_report.log().addError(tag, QStringLiteral(" cannot read directory listing:  ") + read.listed.error);
                walk.result = WalkResult::ListingFailed;
                ++walk.listingsFailed;
                return walk;
            }
            takeListing(folder, read, folders, files, remaining, listedSizes, leftOut, walk, listedTimes);
        }
        --remaining;
        ++position;
    }
    return walk;
}

void FtpSession::takeListing(const QString& folder, const FolderRead& read, QList<ChangeItem>& folders, QList<ChangeItem>& files,
                             qsizetype& remaining, QHash<QString, qint64>* listedSizes, const IgnoreRules* leftOut,
                             Walk& walk, QHash<QString, qint64>* listedTimes)
{
    // The rules name paths below the server directory as they name those below the local root.
    std::optional<IgnoreRules::Folder> leftOutHere;
    if (leftOut) {
        const QString serverDirectory = m_places.serverDirectory;
        const QString withSlash = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (withSlash.startsWith(serverDirectory))
            leftOutHere = leftOut->inside(withSlash.mid(serverDirectory.size()));
    }
    const QHash<QString, ListedEntry> entries = listedEntries(read.detailed);
    const QHash<QString, qint64> times = listedTimes ? ::listedTimes(read.facts) : QHash<QString, qint64>();
    for (const QString& name : std::as_const(read.names)) {
        m_report.pump();
        if (!isPlainName(name)) {
            QString shown = name;
            shown.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
            shown.replace(QChar(0), QLatin1String("\\0"));
            m_report.log().add(QStringLiteral("   unsafe name passed over ---> ") + folder + QLatin1Char('/') + shown);
            continue;
        }
        const ChangeItem entry(QString(folder + QLatin1Char('/')).replace(QLatin1String("//"), QLatin1String("/")), name);
        // What the detailed listing says an entry is holds ("LICENSE" listed as a file is a
        // file, ".well-known" listed as a folder a folder); only where it says nothing is a
        // name without a dot taken for a folder. A link is never walked into: removing it
        // removes the link, and what it points to may lie anywhere, the site itself included.
        const auto known = entries.constFind(name);
        const bool listed = known != entries.cend();
        const ListedEntry::Kind kind = listed ? known->kind : ListedEntry::Kind::File;
        const bool isFolder = listed ? kind == ListedEntry::Kind::Folder : !name.contains(QLatin1Char('.'));
        if (leftOutHere && leftOutHere->leavesOut(name, isFolder)) {
            m_report.log().add(QStringLiteral("   left out, stays on the server ---> ") + entry.path());
            const QString holder = folder.endsWith(QLatin1Char('/')) && folder.size() > 1 ? folder.chopped(1) : folder;
            if (!walk.holdingLeftOut.contains(holder))
                walk.holdingLeftOut.append(holder);
            continue;
        }
        if (isFolder) {
            folders.append(entry);
            ++remaining;
        } else {
            files.append(entry);
            if (listedSizes && kind == ListedEntry::Kind::File && known != entries.cend() && known->size >= 0)
                listedSizes->insert(entry.path(), known->size);
            if (const auto time = times.constFind(name); time != times.cend())
                listedTimes->insert(entry.path(), *time);
        }
    }
}

Status FtpSession::enterDirectory(const QString& path)
{
    return enterOn(m_services.ftp, path);
}

Status FtpSession::useDirectory(const QString& path)
{
    return m_services.ftp.useDirectory(path.isEmpty() ? QStringLiteral("/") : path);
}

bool FtpSession::isGone(const QString& folder, const QString& name)
{
    return isGoneOn(m_services.ftp, m_places.serverBase(), folder, name);
}

bool FtpSession::isListed(const QString& folder, const QString& name)
{
    if (!isPlainName(name) || !enterDirectory(folder))
        return false;
    const Result<QStringList> names = m_services.ftp.namesListing();
    return names && names->contains(name);
}

bool FtpSession::isListedAsFile(const QString& folder, const QString& name)
{
    return isListedAsFileOn(m_services.ftp, folder, name);
}

bool FtpSession::isInsideServerDirectory(const QString& folder, const QString& name) const
{
    if (!isPlainName(name))
        return false;
    const QString base = m_places.serverBase() + QLatin1Char('/');
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (!path.startsWith(base))
        return false;
    const QStringList parts = path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (!isPlainName(part))
            return false;
    return true;
}

void FtpSession::closeConnection()
{
    m_services.ftp.quit();
    m_report.log().add(QStringLiteral("   Webkiste disconnected"));
    m_report.log().addSeparator();
    m_report.setPhase(QString());
    m_report.clearTransferProgress();
    m_report.setProgress(0);
    m_report.showFileProgress(0);
}

void FtpSession::offerTransferLog()
{
    if (m_questions.ask(QStringLiteral("FTP-Fehler!"),
                      QStringLiteral("Bei der Übertragung sind Fehler aufgetreten, FTP-Log wird geöffnet."),
                      Message::Icon::Warning, Message::Ok | Message::Cancel, Message::Ok)
        == Message::Ok) {
        m_report.log().removePlaceholders();
        m_questions.showTransferLog();
    }
}

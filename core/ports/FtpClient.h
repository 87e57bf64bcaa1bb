#pragma once

#include "Status.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Whether a text holds CR, LF or NUL: sent in a command, the rest would be read as commands of
// their own. Nothing holding them is ever sent.
inline bool breaksFtpCommand(QStringView text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

// What an encrypted server showed to prove who it is, where that proof is not enough on its
// own: a certificate no authority the system trusts vouches for (self-signed, expired, issued
// for another name) or an SSH host key not met before; or one other than the certificate or
// key the user trusted for that server.
struct ServerIdentity
{
    enum class Kind { Certificate, HostKey };
    Kind kind = Kind::Certificate;
    QString server;       // "host:port"
    QString subject;      // whom the certificate names; the host key's type
    QString issuer;       // who issued the certificate
    QString validFrom, validUntil; // of the certificate, dd.MM.yyyy
    QString fingerprint;  // SHA-256: of the certificate "AB:CD:…", of the host key "SHA256:…"
    QString problem;      // why the system does not trust the certificate, in German
    QString key;          // the host key as a known-hosts line holds it: "type base64"
    bool changed = false; // the user trusted another one for this server before
};

// The FTP operations the program uses, one connection at a time. Every call either succeeds or
// fails with the server's reply or the transport error in Status::error.
class FtpClient
{
public:
    virtual ~FtpClient() = default;

    // An address as ServerAddress reads it; port 21 when none is given. An encrypted address
    // sends the login only once the connection is encrypted and the server proved who it is,
    // and never falls back to plain FTP.
    virtual Status connectAndLogin(const QString& host, const QString& user,
                                   const QString& password) = 0;
    // The identity the last connectAndLogin failed on because nobody vouched for it: the user
    // is to decide whether to trust it.
    virtual std::optional<ServerIdentity> unconfirmedIdentity() const { return std::nullopt; }
    // Trusts that identity for its server from now on, in place of any trusted before.
    virtual Status trustIdentity(const ServerIdentity&)
    {
        return Status::failure(Failure::Local, QStringLiteral("Zertifikate werden hier nicht geprüft"));
    }
    // Absolute server path ("/" for the root).
    virtual Status changeDirectory(const QString& path) = 0;
    // Takes the absolute server folder `path` for the names of the calls that follow, where the
    // protocol can name files by their full path without asking the server (no CWD): a folder
    // that is missing then shows in the call that needs it. Elsewhere as changeDirectory().
    virtual Status useDirectory(const QString& path) { return changeDirectory(path); }
    // Listings of the current directory, one text per line, in the server's order, hidden
    // entries (names starting with ".") included where the server can show them; never "."
    // and "..". A listing the server refuses is a failure.
    virtual Result<QStringList> detailedListing() = 0;
    virtual Result<QStringList> namesListing() = 0;
    // Whether the last names listing verifiably held the hidden entries: the server took the
    // option that asks for them. Where not, a missing hidden name may only be hidden.
    virtual bool namesListingShowedHidden() const = 0;
    // The machine listing of the current directory (MLSD), one line per entry as the server
    // gives it ("type=file;size=12;modify=20240101120000; name", times in UTC), where the server
    // offers it; refused elsewhere.
    virtual Result<QStringList> factsListing()
    {
        return Status::failure(Failure::Refused, QStringLiteral("MLSD wird nicht angeboten"));
    }
    virtual Status deleteFile(const QString& name) = 0;
    virtual Status removeDirectory(const QString& name) = 0;
    virtual Status makeDirectory(const QString& name) = 0;
    // Gives the file `from` the name `to`, both in the current directory. Where `to` exists, the
    // server replaces it or refuses.
    virtual Status rename(const QString& from, const QString& to) = 0;
    // The size the server gives for the file `name` in the current directory.
    virtual Result<qint64> fileSize(const QString& name) = 0;
    // Replaces the server file `name` in the current directory; never appends.
    virtual Status upload(const QString& localPath, const QString& name) = 0;
    // Replaces the server file `name` as upload() does and then asks for the size the server
    // gives for it, in the same exchange where the protocol allows: a round trip fewer than
    // both calls apart. -1 where the server told no size that way (ask it another way).
    virtual Result<qint64> uploadAndMeasure(const QString& localPath, const QString& name)
    {
        if (Status sent = upload(localPath, name); !sent)
            return sent;
        return qint64(-1);
    }
    // Writes the server file `name` to localPath; a local file there is deleted first. More
    // data than the server announced for the file (by SIZE or its reply; where it announced
    // nothing, listedSize from its listing, when known) is a failure.
    virtual Status download(const QString& name, const QString& localPath, qint64 listedSize = -1) = 0;
    virtual void quit() = 0;
    // Stops the call that is running at once and gives up the connection: that call and every
    // later one fail until the next connectAndLogin. May be called from any thread.
    virtual void cancel() = 0;

    // Called during transfers with bytes done and total (total 0 when unknown); only reports.
    std::function<void(qint64 done, qint64 total)> onProgress;
    // Called every few milliseconds while a call waits for the server, outside of any transfer
    // callback: where the window's events are processed.
    std::function<void()> onWait;
};

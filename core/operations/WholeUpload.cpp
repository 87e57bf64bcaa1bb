#include "WholeUpload.h"

#include "DetailedListing.h"
#include "FtpClient.h"

namespace WholeUpload {

namespace {

const QString& prefix()
{
    static const QString text = QStringLiteral("~webkiste neu~");
    return text;
}

// Where the old page waits while the new one takes its name, on a server that renames onto
// no existing name.
const QString& asidePrefix()
{
    static const QString text = QStringLiteral("~webkiste alt~");
    return text;
}

QString asideName(const QString& name)
{
    return asidePrefix() + name;
}

// Gives the confirmed upload the target's name. A server that will not rename onto an
// existing name gets the old page moved aside first (for that moment the name shows no page),
// and back where the new one still cannot take its place.
Status putInPlace(FtpClient& ftp, const QString& temporary, const QString& name)
{
    Status placed = ftp.rename(temporary, name);
    if (!placed.is(Failure::Refused) || !ftp.rename(name, asideName(name)))
        return placed;
    placed = ftp.rename(temporary, name);
    if (placed)
        static_cast<void>(ftp.deleteFile(asideName(name)));
    else if (placed.connectionUsable())
        static_cast<void>(ftp.rename(asideName(name), name));
    return placed;
}

// The size the server gives for `name`: SIZE, or where the server will not answer it, the
// folder's detailed listing; nothing where neither tells.
std::optional<qint64> serverSize(FtpClient& ftp, const QString& name, QString& why)
{
    const Result<qint64> size = ftp.fileSize(name);
    if (size)
        return *size;
    why = size.status().error;
    if (!size.status().connectionUsable())
        return std::nullopt;
    const Result<QStringList> lines = ftp.detailedListing();
    if (!lines)
        return std::nullopt;
    const QHash<QString, ListedEntry> entries = listedEntries(*lines);
    const auto listed = entries.constFind(name);
    if (listed == entries.cend() || listed->kind != ListedEntry::Kind::File || listed->size < 0)
        return std::nullopt;
    return listed->size;
}

// `told` is the size the upload's own exchange brought, -1 where it brought none.
Status confirm(FtpClient& ftp, const QString& temporary, qint64 localSize, qint64 told)
{
    QString why;
    const std::optional<qint64> size = told >= 0 ? std::optional<qint64>(told) : serverSize(ftp, temporary, why);
    if (!size)
        return Status::failure(Failure::Refused, unconfirmed() + QStringLiteral("der Server nennt keine Größe der Datei (%1)").arg(why.trimmed()));
    if (localSize >= 0 && *size != localSize)
        return Status::failure(Failure::Refused, unconfirmed() + QStringLiteral("der Server hat %1 von %2 Bytes gespeichert")
                                                                     .arg(*size)
                                                                     .arg(localSize));
    return Status::success();
}

// What a failed upload left under the temporary name goes, where the connection still
// serves; otherwise the next upload of the same file replaces it.
void discard(FtpClient& ftp, const QString& temporary, const Status& failure)
{
    if (failure.connectionUsable())
        static_cast<void>(ftp.deleteFile(temporary));
}

} // namespace

QString temporaryName(const QString& name)
{
    return prefix() + name;
}

bool isLeftover(QStringView name)
{
    return name.startsWith(prefix()) || name.startsWith(asidePrefix());
}

QString unconfirmed()
{
    return QStringLiteral("Nicht bestätigt: ");
}

Status send(FtpClient& ftp, const QString& localPath, qint64 localSize, const QString& name)
{
    const QString temporary = temporaryName(name);
    const Result<qint64> sent = ftp.uploadAndMeasure(localPath, temporary);
    Status done = sent.status();
    if (done)
        done = confirm(ftp, temporary, localSize, *sent);
    if (done)
        done = putInPlace(ftp, temporary, name);
    if (!done)
        discard(ftp, temporary, done);
    return done;
}

} // namespace WholeUpload

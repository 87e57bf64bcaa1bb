/*
 * Remembers the certificates and SSH host keys the user accepted, in two text files that share one
 * format: a header, then lines of a name, a space and a value. The public methods pick the file
 * and the form of the name; entry() and replace() do the work for both. One mutex covers both
 * files, and file access goes through the given FileSystem.
 */
#include "TrustedServers.h"

#include "DurableFile.h"

namespace {

// The server's name in each file: as typed for the certificates; in known-hosts form, where a
// port other than 22 is written "[host]:port".
QByteArray certificateName(const QString& server)
{
    return server.toLower().toUtf8();
}

QByteArray hostKeyName(const QString& server)
{
    const QString lower = server.toLower();
    const QString host = lower.section(QLatin1Char(':'), 0, 0), port = lower.section(QLatin1Char(':'), 1);
    // Expects "host:port": "Example.org:22" becomes "example.org", and "Example.org:2222" becomes
    // "[example.org]:2222". Look-up and saving both use this form, so they must change together.
    return (port == QLatin1String("22") ? host : QLatin1Char('[') + host + QStringLiteral("]:") + port).toUtf8();
}

} // namespace

TrustedServers::TrustedServers(QString folder, QString authorities, std::shared_ptr<FileSystem> fs)
    : m_folder(std::move(folder)), m_authorities(std::move(authorities)), m_fs(std::move(fs))
{
}

QList<QByteArray> TrustedServers::linesOf(const QString& path) const
{
    // A file that cannot be read counts as empty here, which is enough for a look-up; replace()
    // reads for itself because it must tell the two apart.
    return m_fs->readFile(path).value_or(QByteArray()).split('\n');
}

QString TrustedServers::certificateFor(const QString& server) const
{
    return entry(QStringLiteral("zertifikate.txt"), certificateName(server));
}

Status TrustedServers::trustCertificate(const QString& server, const QString& fingerprint)
{
    // The fingerprint is stored as given. CertificateCheck compares fingerprints as text, so it
    // has to keep the form made there: upper-case hex pairs with colons.
    return replace(QStringLiteral("zertifikate.txt"),
                   "# Webkiste: Zertifikate, denen der Benutzer vertraut (Server Fingerabdruck SHA-256)",
                   certificateName(server), fingerprint.toLatin1());
}

QString TrustedServers::hostKeyFor(const QString& server) const
{
    return entry(QStringLiteral("known_hosts"), hostKeyName(server));
}

Status TrustedServers::trustHostKey(const QString& server, const QString& key)
{
    return replace(QStringLiteral("known_hosts"), "# Webkiste: Schlüssel der SFTP-Server, denen der Benutzer vertraut",
                   hostKeyName(server), key.toLatin1());
}

// The rest of the line that starts with `name`.
QString TrustedServers::entry(const QString& file, const QByteArray& name) const
{
    const std::lock_guard lock(m_mutex);
    for (const QByteArray& line : linesOf(m_folder + QLatin1Char('/') + file)) {
        const QByteArray kept = line.simplified();
        // The space belongs to the match: without it "example.org:21" would also find the line of
        // "example.org:2121". What follows may hold spaces itself, as the type and base64 of a
        // host key do.
        if (kept.startsWith(name + ' '))
            return QString::fromLatin1(kept.mid(name.size() + 1));
    }
    return {};
}

Status TrustedServers::replace(const QString& file, const QByteArray& header, const QByteArray& name,
                               const QByteArray& value)
{
    // Held from reading to saving, so that two threads adding servers do not drop each other's
    // entry.
    const std::lock_guard lock(m_mutex);
    const QString path = m_folder + QLatin1Char('/') + file;
    // What cannot be read is not overwritten: the servers trusted before would be lost.
    const std::optional<QByteArray> before = m_fs->readFile(path);
    if (!before && m_fs->isFile(path))
        return Status::failure(Failure::Local, QStringLiteral("Vertraute Server nicht lesbar: ") + path);
    QByteArray text = header + '\n';
    for (const QByteArray& line : before.value_or(QByteArray()).split('\n')) {
        const QByteArray kept = line.simplified();
        // Old comment lines go, since the header is written anew, and so does the server's former
        // entry; the new one is added at the end.
        if (!kept.isEmpty() && !kept.startsWith('#') && !kept.startsWith(name + ' '))
            text += kept + '\n';
    }
    text += name + ' ' + value + '\n';
    // Owner only from the first byte on: whom the user trusts is nobody else's business.
    Status saved = m_fs->makePath(m_folder);
    // Without the folder nothing is written, and the error of makePath() is the one reported.
    if (saved)
        saved = DurableFile::write(*m_fs, path, text, FileAccess::OwnerOnly);
    if (!saved)
        return Status::failure(Failure::Local, QStringLiteral("Vertraute Server nicht speicherbar: ") + saved.error);
    return Status::success();
}

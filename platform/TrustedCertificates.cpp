/*
 * Looks up and records which certificate fingerprint the user accepted for a server, in a small
 * text file. A look-up scans the lines for the server's lower-case name; trusting rewrites the
 * whole file with the new entry at its end. Both take the same mutex, so within one object a
 * look-up never runs in the middle of a rewrite.
 */
#include "TrustedCertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char kHeader[] = "# Webkiste: Zertifikate, denen der Benutzer vertraut (Server Fingerabdruck SHA-256)";

QList<QByteArray> linesOf(const QString& path)
{
    QFile file(path);
    // Before anything was trusted there is no file; the look-up then finds no lines and answers
    // with an empty text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

} // namespace

TrustedCertificates::TrustedCertificates(QString file, QString authorities)
    : m_file(std::move(file)), m_authorities(std::move(authorities))
{
}

QString TrustedCertificates::fingerprintFor(const QString& server) const
{
    const std::lock_guard lock(m_mutex);
    const QByteArray key = server.toLower().toUtf8();
    for (const QByteArray& line : linesOf(m_file)) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The header has more than two words and so never passes for an entry.
        if (words.size() == 2 && words[0] == key)
            return QString::fromLatin1(words[1]);
    }
    return {};
}

Status TrustedCertificates::trust(const QString& server, const QString& fingerprint)
{
    const std::lock_guard lock(m_mutex);
    const QByteArray key = server.toLower().toUtf8();
    QByteArray text = QByteArray(kHeader) + '\n';
    for (const QByteArray& line : linesOf(m_file)) {
        const QByteArray kept = line.simplified();
        if (!kept.isEmpty() && !kept.startsWith('#') && kept.split(' ').value(0) != key)
            text += kept + '\n';
    }
    text += key + ' ' + fingerprint.toLatin1() + '\n';
    QDir().mkpath(QFileInfo(m_file).path());
    // Writes to a temporary file that takes the place of the old one in commit(), so a failed
    // write leaves the old list intact.
    QSaveFile file(m_file);
    // Owner only from the first byte on: whom the user trusts is nobody else's business.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(text) != text.size() || !file.commit())
        return Status::failure(QStringLiteral("Vertraute Zertifikate nicht speicherbar: ") + file.errorString());
    return Status::success();
}

#include "SodiumDataProtection.h"

#include "DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>
#include <sys/stat.h>

namespace {
// The first byte of every protected text; its Base64 form starts with a letter, so the text is
// never all digits (which would be read as the older digit form).
constexpr char kMarker = 'W';

// A file of another size than a key's, or of zeros only (what a power loss leaves of a file
// whose data never reached the disk), opens nothing.
bool isKey(const QByteArray& bytes)
{
    return bytes.size() == crypto_secretbox_KEYBYTES && bytes != QByteArray(crypto_secretbox_KEYBYTES, '\0');
}

} // namespace

SodiumDataProtection::SodiumDataProtection(QString keyFile, std::shared_ptr<FileSystem> fs)
    : m_keyFile(std::move(keyFile)), m_fs(std::move(fs))
{
    if (sodium_init() < 0)
        m_error = QStringLiteral("Die Verschlüsselung (libsodium) konnte nicht gestartet werden.");
    // The key opens every stored password: only its owner may read it.
    const QByteArray path = QFile::encodeName(m_keyFile);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0
        && ::chmod(path.constData(), 0600) == 0)
        m_notice = QStringLiteral("Der Schlüssel der gespeicherten Passwörter (%1) war auch für andere Benutzer "
                                  "lesbar. Er ist jetzt nur noch für Sie lesbar.")
                       .arg(m_keyFile);
    // Told at the start, before any password is asked for.
    if (isDamaged())
        keepDamagedKeyAside();
}

QString SodiumDataProtection::keyFileIn(const QString& configurationFolder)
{
    return configurationFolder + QStringLiteral("/schluessel.key");
}

// One that cannot be read is not known to be damaged.
bool SodiumDataProtection::isDamaged() const
{
    const std::optional<QByteArray> key = m_fs->readFile(m_keyFile);
    return key && !isKey(*key);
}

// The damaged file is kept as it is, under a name no other file has, so that nothing of it is
// lost; a new key can then be made for the passwords entered anew.
void SodiumDataProtection::keepDamagedKeyAside()
{
    const QString base = m_keyFile + QStringLiteral(".beschaedigt");
    Status moved = Status::failure(Failure::Local, QString());
    QString aside;
    for (int n = 1; n <= 99 && !moved; ++n) {
        aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        moved = m_fs->renameWithoutReplacing(m_keyFile, aside);
        if (!moved && !m_fs->isFile(aside))
            break;
    }
    const QString lost = QStringLiteral("Der Schlüssel der gespeicherten Passwörter (%1) ist beschädigt. Die Passwörter, "
                                        "die mit ihm gespeichert wurden, lassen sich nicht mehr lesen und müssen in den "
                                        "Projekteinstellungen neu eingegeben werden.")
                             .arg(m_keyFile);
    if (!moved) {
        // Left where it is: nothing new is written in its place.
        m_error = lost + QStringLiteral(" Die Datei konnte nicht beiseitegelegt werden (%1); bitte entfernen Sie sie "
                                        "oder benennen Sie sie um.")
                             .arg(moved.error);
        m_notice = m_error;
        return;
    }
    static_cast<void>(m_fs->flushDirectory(QFileInfo(m_keyFile).absolutePath()));
    m_keptAside = aside;
    const QString notice = lost + QStringLiteral(" Die beschädigte Datei wurde nicht überschrieben, sie liegt jetzt "
                                                 "unter %1. Für neue Passwörter wird ein neuer Schlüssel angelegt.")
                                      .arg(aside);
    m_notice = m_notice.isEmpty() ? notice : m_notice + QLatin1Char('\n') + notice;
}

bool SodiumDataProtection::loadKey(bool create)
{
    if (m_key.size() == crypto_secretbox_KEYBYTES)
        return true;
    std::optional<QByteArray> key = m_fs->readFile(m_keyFile);
    if (key && !isKey(*key)) {
        keepDamagedKeyAside();
        key = m_fs->readFile(m_keyFile);
    }
    if (m_fs->isFile(m_keyFile)) {
        if (!key) {
            m_error = QStringLiteral("Der Schlüssel %1 konnte nicht gelesen werden.").arg(m_keyFile);
            return false;
        }
        // Damaged, and it could not be moved aside (m_error says so).
        if (!isKey(*key))
            return false;
        m_key = *key;
        return true;
    }
    if (!create) {
        m_error = m_keptAside.isEmpty()
                      ? QStringLiteral("Der Schlüssel %1 fehlt.").arg(m_keyFile)
                      : QStringLiteral("Der Schlüssel %1 war beschädigt und liegt jetzt unter %2.").arg(m_keyFile, m_keptAside);
        return false;
    }
    QByteArray made(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(made.data(), static_cast<size_t>(made.size()));
    // On the disk before any password is protected with it; and a key that another copy of the
    // program made meanwhile is used, never replaced.
    Status created = m_fs->makePath(QFileInfo(m_keyFile).absolutePath());
    if (created)
        created = DurableFile::create(*m_fs, m_keyFile, made);
    if (!created) {
        if (m_fs->isFile(m_keyFile) && !isDamaged())
            return loadKey(false);
        m_error = QStringLiteral("Der Schlüssel %1 konnte nicht angelegt werden (%2).").arg(m_keyFile, created.error);
        return false;
    }
    m_key = made;
    return true;
}

QString SodiumDataProtection::protect(const QByteArray& plain)
{
    if (!loadKey(true))
        return {};
    QByteArray out(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bytes[0] = static_cast<unsigned char>(kMarker);
    unsigned char* nonce = bytes + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(m_key.constData()));
    return QString::fromLatin1(out.toBase64());
}

std::optional<QByteArray> SodiumDataProtection::unprotect(const QString& text)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* decoded = &result.decoded;
    if (!result || decoded->size() < 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES
        || decoded->at(0) != kMarker) {
        m_error = QStringLiteral("Das gespeicherte Passwort hat eine unbekannte Form.");
        return std::nullopt;
    }
    if (!loadKey(false))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(decoded->constData());
    const unsigned char* nonce = bytes + 1;
    const unsigned char* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const auto cipherLength = static_cast<unsigned long long>(decoded->size() - 1 - crypto_secretbox_NONCEBYTES);
    QByteArray plain(static_cast<qsizetype>(cipherLength - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLength, nonce,
                                   reinterpret_cast<const unsigned char*>(m_key.constData()))
        != 0) {
        m_error = QStringLiteral("Das gespeicherte Passwort gehört zu einem anderen Benutzer oder Schlüssel.");
        return std::nullopt;
    }
    return plain;
}

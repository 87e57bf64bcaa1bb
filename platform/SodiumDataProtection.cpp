#include "SodiumDataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The first byte of every protected text; its Base64 form starts with a letter, so the text is
// never all digits (which would be read as the older digit form).
constexpr char kMarker = 'W';
}

SodiumDataProtection::SodiumDataProtection(QString keyFile) : m_keyFile(std::move(keyFile))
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
}

QString SodiumDataProtection::keyFileIn(const QString& configurationFolder)
{
    return configurationFolder + QStringLiteral("/schluessel.key");
}

bool SodiumDataProtection::loadKey(bool create)
{
    if (m_key.size() == crypto_secretbox_KEYBYTES)
        return true;
    QFile file(m_keyFile);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("Der Schlüssel %1 konnte nicht gelesen werden.").arg(m_keyFile);
            return false;
        }
        const QByteArray key = file.readAll();
        if (key.size() != crypto_secretbox_KEYBYTES) {
            m_error = QStringLiteral("Der Schlüssel %1 ist beschädigt.").arg(m_keyFile);
            return false;
        }
        m_key = key;
        return true;
    }
    if (!create) {
        m_error = QStringLiteral("Der Schlüssel %1 fehlt.").arg(m_keyFile);
        return false;
    }
    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    const QByteArray path = QFile::encodeName(m_keyFile);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, key.constData(), static_cast<size_t>(key.size())) != key.size()) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.constData());
        }
        m_error = QStringLiteral("Der Schlüssel %1 konnte nicht angelegt werden.").arg(m_keyFile);
        return false;
    }
    ::close(fd);
    m_key = key;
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

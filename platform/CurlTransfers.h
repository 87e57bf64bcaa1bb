#pragma once

// What the FTP and the SFTP client on libcurl share for moving files: the callbacks that read an
// upload and write a bounded download, and the wiping of secrets. Included by their .cpp files
// only, so that libcurl's types stay inside the platform library.

#include <QByteArray>
#include <QFile>

#include <curl/curl.h>
#include <sodium.h>

namespace curl_transfers {

inline size_t readFromFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// A download as it arrives, bounded by the size the server announced for the file (FTP: by
// SIZE or the reply to RETR; SFTP: when opening it); where it announced none, by the size from
// its listing.
struct DownloadTarget
{
    QFile* file = nullptr;
    CURL* curl = nullptr;
    qint64 listedSize = -1;
    qint64 written = 0;
    bool longerThanAnnounced = false;
};

inline size_t writeToFile(char* data, size_t size, size_t count, void* target)
{
    auto* t = static_cast<DownloadTarget*>(target);
    const auto length = static_cast<qint64>(size * count);
    curl_off_t announced = -1; // -1 when the server announced none
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const qint64 bound = announced >= 0 ? announced : t->listedSize;
    if (bound >= 0 && t->written + length > bound) {
        t->longerThanAnnounced = true;
        return 0;
    }
    const qint64 n = t->file->write(data, length);
    if (n < 0)
        return 0;
    t->written += n;
    return static_cast<size_t>(n);
}

// Wipes a copy of a secret before it is given up.
inline void wipe(QByteArray& secret)
{
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

} // namespace curl_transfers

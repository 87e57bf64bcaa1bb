#pragma once

// What the FTP and the SFTP client on libcurl share for moving files: the loop that runs a
// transfer, the callbacks that read an upload and write a bounded download, and the wiping of
// secrets. Included by their .cpp files
// only, so that libcurl's types stay inside the platform library.

#include <QByteArray>
#include <QFile>

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <functional>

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

// Runs the transfer set up on `curl` through `multi` to its end, with a short poll: libcurl's own
// wait can sleep a whole second on a reply that has already arrived. `betweenPolls` runs after
// every poll (where the window is served); a code other than CURLE_OK from it ends the transfer
// with that code. The handle stays in `multi`: the caller takes it out once it has asked what it
// needs about the connection.
inline CURLcode runToEnd(CURLM* multi, CURL* curl, const std::function<CURLcode()>& betweenPolls)
{
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int pollMs = 1;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                return message->data.result;
        }
        if (running == 0) // ended without a result: cannot happen, but never loop on it
            return CURLE_FAILED_INIT;
        int events = 0;
        curl_multi_poll(multi, nullptr, 0, pollMs, &events);
        // Quick while the exchange is lively, up to 16 ms while the server is silent.
        pollMs = events > 0 ? 1 : std::min(pollMs * 2, 16);
        const CURLcode stop = betweenPolls();
        if (stop != CURLE_OK)
            return stop;
    }
}

// Wipes a copy of a secret before it is given up.
inline void wipe(QByteArray& secret)
{
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

} // namespace curl_transfers

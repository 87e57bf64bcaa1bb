#pragma once

// What the FTP and the SFTP client on libcurl share for moving files: the options of every
// request, the loop that runs a transfer, the callbacks that read an upload and write a bounded download, and the wiping of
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

// What every request of both clients carries.
struct RequestBasics
{
    const QByteArray& user;
    const QByteArray& password;
    int connectSeconds, replySeconds;
    char* errorBuffer; // CURL_ERROR_SIZE bytes
    curl_debug_callback debug;
    curl_xferinfo_callback progress;
    void* self; // for both callbacks
};

// Clears the options of the last request and sets what every request carries: the login, IPv4
// without proxy or signals, the time-outs, the error buffer, the debug and progress callbacks,
// and large buffers.
inline void resetRequest(CURL* curl, const RequestBasics& basics)
{
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_USERNAME, basics.user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, basics.password.constData());
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(basics.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(basics.replySeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(basics.replySeconds));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, basics.errorBuffer);
    basics.errorBuffer[0] = 0;
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, basics.debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, basics.self);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, basics.progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, basics.self);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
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

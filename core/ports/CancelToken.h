#pragma once

#include <atomic>
#include <functional>

// The user's "Abbrechen" for the operation that runs: one token that the operation, its FTP
// calls and its parallel transfers all hear. A request may come from any thread.
class CancelToken
{
public:
    // Called once per request, on the requesting thread: stops what blocks (the FTP call that
    // runs).
    std::function<void()> onRequest;

    void request()
    {
        m_requested = true;
        if (onRequest)
            onRequest();
    }
    bool isRequested() const { return m_requested; }
    // A new operation, or a phase of one that may be cancelled, begins.
    void reset() { m_requested = false; }

private:
    std::atomic<bool> m_requested{false};
};

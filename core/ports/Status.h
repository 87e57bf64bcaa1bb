#pragma once

#include <QString>

#include <optional>
#include <utility>

// Why a step failed; what its caller may do next depends on it.
enum class Failure {
    Refused,        // the server said no for good (a 5xx reply): the connection is still usable
    Transient,      // the server said "not now" (a 4xx reply): usable, and a later try may work
    ConnectionLost, // the connection broke, timed out or was never made: a new one is needed
    Cancelled,      // the user cancelled: the connection is given up
    Local,          // this side: a local file, a name that cannot be sent, a setting
};

// The outcome of a step that can fail: success, or a failure of a kind with a text that says why.
struct [[nodiscard]] Status
{
    bool ok = true;
    Failure kind = Failure::Local; // only meaningful for a failure
    QString error;

    static Status success() { return {}; }
    static Status failure(Failure kind, QString why) { return {false, kind, std::move(why)}; }
    static Status cancelled() { return failure(Failure::Cancelled, QStringLiteral("vom Benutzer abgebrochen")); }

    explicit operator bool() const { return ok; }
    bool is(Failure failureKind) const { return !ok && kind == failureKind; }
    // After this outcome the connection still takes the next command: it succeeded, the server
    // answered, or the failure was on this side.
    bool connectionUsable() const
    {
        return ok || kind == Failure::Refused || kind == Failure::Transient || kind == Failure::Local;
    }
};

// The outcome of a step that yields a value: the value, or the failure that kept it back.
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status failed) : m_status(std::move(failed)) { Q_ASSERT(!m_status.ok); }

    explicit operator bool() const { return m_status.ok; }
    const Status& status() const { return m_status; }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T& operator*() const& { return *m_value; }
    const T* operator->() const { return &*m_value; }

private:
    std::optional<T> m_value;
    Status m_status;
};

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The per-user protection of stored passwords: only the same user on the same system reads
// them back.
class DataProtection
{
public:
    virtual ~DataProtection() = default;
    // Base64 text that never consists of digits only; empty on failure.
    virtual QString protect(const QByteArray& plain) = 0;
    virtual std::optional<QByteArray> unprotect(const QString& text) = 0;
    // Why the last call failed, in German, for the user.
    virtual QString lastError() const = 0;
    // Something the user should hear of once (German), then empty.
    virtual QString takeNotice() { return {}; }
};

#pragma once

#include <QString>

// The outcome of a step that can fail: success, or a failure with a text that says why.
struct Status
{
    bool ok = true;
    QString error;

    static Status success() { return {}; }
    static Status failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

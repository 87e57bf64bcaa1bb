#pragma once

#include <QString>

// The per-user settings (the "Software\<key>" values of the user): integers, and texts for
// what an integer cannot hold.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual int RegReadInteger(const QString& key, const QString& name, int defaultValue) = 0;
    virtual bool RegWriteInteger(const QString& key, const QString& name, int value) = 0;
    // A text of printable characters without line breaks.
    virtual QString RegReadString(const QString& key, const QString& name, const QString& defaultValue) = 0;
    virtual bool RegWriteString(const QString& key, const QString& name, const QString& value) = 0;
};

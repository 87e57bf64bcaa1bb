#pragma once

#include <QString>

// The per-user integer settings (the "Software\<key>" values of the user).
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual int RegReadInteger(const QString& key, const QString& name, int defaultValue) = 0;
    virtual bool RegWriteInteger(const QString& key, const QString& name, int value) = 0;
};

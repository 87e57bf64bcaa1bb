#pragma once

#include "SettingsStore.h"

// The per-user integer settings as INI files in the configuration folder: <folder>/<key>.ini,
// value names as keys.
class IniSettingsStore : public SettingsStore
{
public:
    explicit IniSettingsStore(QString folder = defaultFolder());
    static QString defaultFolder();

    int RegReadInteger(const QString& key, const QString& name, int defaultValue) override;
    bool RegWriteInteger(const QString& key, const QString& name, int value) override;

private:
    QString fileOf(const QString& key) const;
    QString m_folder;
};

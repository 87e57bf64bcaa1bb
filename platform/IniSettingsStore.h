#pragma once

#include "FileSystem.h"
#include "PosixFileSystem.h"
#include "SettingsStore.h"

#include <memory>

// The per-user settings as INI files in the configuration folder: <folder>/<key>.ini,
// value names as keys of its [General] section (the form QSettings reads and writes). Every
// change is saved durably: a power loss leaves the file as it was before or after it.
class IniSettingsStore : public SettingsStore
{
public:
    explicit IniSettingsStore(QString folder = defaultFolder(),
                              std::shared_ptr<FileSystem> fs = std::make_shared<PosixFileSystem>());
    static QString defaultFolder();

    int RegReadInteger(const QString& key, const QString& name, int defaultValue) override;
    bool RegWriteInteger(const QString& key, const QString& name, int value) override;
    QString RegReadString(const QString& key, const QString& name, const QString& defaultValue) override;
    bool RegWriteString(const QString& key, const QString& name, const QString& value) override;

private:
    QString fileOf(const QString& key) const;
    std::optional<QString> read(const QString& key, const QString& name) const;
    bool write(const QString& key, const QString& name, const QString& value);
    QString m_folder;
    std::shared_ptr<FileSystem> m_fs;
};

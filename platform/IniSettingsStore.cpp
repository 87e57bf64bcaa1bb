#include "IniSettingsStore.h"

#include "ConfigurationFolder.h"

#include <QSettings>

IniSettingsStore::IniSettingsStore(QString folder) : m_folder(std::move(folder)) {}

QString IniSettingsStore::defaultFolder()
{
    return ConfigurationFolder::userFolder();
}

QString IniSettingsStore::fileOf(const QString& key) const
{
    return m_folder + QLatin1Char('/') + key + QStringLiteral(".ini");
}

int IniSettingsStore::RegReadInteger(const QString& key, const QString& name, int defaultValue)
{
    QSettings settings(fileOf(key), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || !settings.contains(name))
        return defaultValue;
    bool ok = false;
    const int value = settings.value(name).toString().toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniSettingsStore::RegWriteInteger(const QString& key, const QString& name, int value)
{
    QSettings settings(fileOf(key), QSettings::IniFormat);
    settings.setValue(name, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

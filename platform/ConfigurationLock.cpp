/*
 * Claims the configuration folder through a webkiste.lock file in it; acquire() makes the folder,
 * tries the lock once and turns a refusal into a message for the user.
 */
#include "ConfigurationLock.h"

#include <QDir>

ConfigurationLock::ConfigurationLock(const QString& folder)
    : m_folder(folder), m_lock(folder + QStringLiteral("/webkiste.lock"))
{
    // Stale only when its program is gone, however long it has held it.
    m_lock.setStaleLockTime(0);
}

Status ConfigurationLock::acquire()
{
    // Comes first because the lock file needs its folder; mkpath also succeeds where the folder
    // exists.
    if (!QDir().mkpath(m_folder))
        return Status::failure(Failure::Local, QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(m_folder));
    // Zero milliseconds: a held lock is reported at once instead of waited for.
    if (m_lock.tryLock(0))
        return Status::success();
    if (m_lock.error() == QLockFile::LockFailedError)
        return Status::failure(Failure::Local, QStringLiteral("Webkiste läuft bereits mit den Projekten in %1. Bitte "
                                                              "arbeiten Sie in dem Fenster, das schon offen ist.")
                                                   .arg(QDir::toNativeSeparators(m_folder)));
    return Status::failure(Failure::Local, QStringLiteral("Webkiste kann die Projekte in %1 nicht für sich sperren "
                                                          "(keine Schreibrechte?).")
                                               .arg(QDir::toNativeSeparators(m_folder)));
}

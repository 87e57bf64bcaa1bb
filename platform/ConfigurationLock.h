#pragma once

#include "Status.h"

#include <QLockFile>
#include <QString>

// Keeps a second program off the configuration folder this one works in: two would each save
// the projects over the other's, and one could remove the registries the other has staged.
// Held until destroyed.
class ConfigurationLock
{
public:
    explicit ConfigurationLock(const QString& folder);

    // Takes the folder (made where missing) for this program. A lock whose program has ended
    // without giving it back, after a crash say, is taken over.
    Status acquire();
    // After a failed acquire: whether another running program holds the folder (and not that
    // the lock could not be written at all).
    bool isHeldElsewhere() const { return m_lock.error() == QLockFile::LockFailedError; }

private:
    QString m_folder;
    QLockFile m_lock;
};

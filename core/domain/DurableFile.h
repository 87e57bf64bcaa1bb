#pragma once

#include "FileSystem.h"
#include "Status.h"

#include <QByteArray>
#include <QString>

// Files that must survive a crash of the program and a power loss alike: written beside the
// target, put onto the disk, renamed over it, and the folder put onto the disk after the
// rename. A file system may otherwise keep the rename but not the data, and leave a file of
// nothing where the user's projects were.
namespace DurableFile {

// Replaces the file's whole content; on failure the file stays as it was.
Status write(FileSystem& fs, const QString& path, const QByteArray& content,
             FileAccess access = FileAccess::LikeTarget);
// Creates the file, readable by its owner alone; never replaces one: fails when a file of that
// name exists (or appears meanwhile).
Status create(FileSystem& fs, const QString& path, const QByteArray& content);

// The name the new content is written under before the rename.
QString temporaryPathOf(const QString& path);

} // namespace DurableFile

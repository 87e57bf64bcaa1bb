#pragma once

#include "Status.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One entry of a directory enumeration.
struct DirEntry
{
    QString name;
    bool isDirectory = false; // links are followed: a link to a folder is a directory
    bool isRegularFile = false;
    bool isLink = false;
    bool isProtected = false; // protected (see setProtected); known only where times are
    qint64 lastWriteUtc = 0; // seconds since 1970-01-01 UTC
};

// What an enumeration tells of the times: none (lastWriteUtc stays 0, and no entry needs a stat
// of its own), every entry's, or every entry's but those of "." and ".." (a caller that read the
// folder above has them already).
enum class EntryTimes { None, All, AllButSelfAndParent };

// Who may read a file written to replace another: whoever could read the one it replaces (a new
// one: as the user's umask allows), or its owner alone.
enum class FileAccess { LikeTarget, OwnerOnly };

// The local file system as the program needs it. Paths use the platform's separator.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // The separator of local paths ('/' here, '\' on Windows).
    virtual QChar separator() const = 0;

    // All entries of a directory: "." and ".." first, then every entry sorted by name without
    // regard to letter case, hidden ones included. Nothing when the directory cannot be opened.
    virtual std::optional<std::vector<DirEntry>> enumerate(const QString& dir,
                                                           EntryTimes times = EntryTimes::All) const = 0;

    virtual bool isDirectory(const QString& path) const = 0;
    virtual bool isFile(const QString& path) const = 0;
    // The size of a file in bytes; -1 when it cannot be told.
    virtual qint64 fileSize(const QString& /*path*/) const { return -1; }
    // The path with every link resolved; empty when it does not exist.
    virtual QString canonicalPath(const QString& path) const = 0;
    // Whether paths that differ in letter case alone name the same file (as on Windows) or two.
    virtual Qt::CaseSensitivity pathCase() const { return Qt::CaseSensitive; }

    virtual std::optional<QByteArray> readFile(const QString& path) const = 0;
    // Replaces the file's whole content; a crash never leaves it half written.
    virtual Status writeFile(const QString& path, const QByteArray& content) = 0;
    // Writes a new file that nobody reads before it is complete (a temporary file of the
    // caller's); fails, leaving it alone, when a file of that name exists. Protected, it is
    // made as setProtected would leave it.
    virtual Status createNewFile(const QString& path, const QByteArray& content, bool protect) = 0;
    // Writes a new file `path` that is to be renamed over `target`, with the permissions
    // `access` gives from before its first byte on; fails, leaving it alone, when a file of that
    // name exists.
    virtual Status createReplacement(const QString& path, const QString& target, const QByteArray& content,
                                     FileAccess access) = 0;
    // Adds `content` at the file's end in one write, making the file when there is none: a
    // crash of the program keeps every append that returned (flushFile puts them on the disk).
    // Appends from several threads never mix.
    virtual Status appendToFile(const QString& path, const QByteArray& content)
    {
        const std::optional<QByteArray> before = readFile(path);
        return writeFile(path, before.value_or(QByteArray()) + content);
    }
    virtual Status removeFile(const QString& path) = 0;
    virtual Status renameFile(const QString& from, const QString& to) = 0;
    // Renames, but never over an existing file: fails when `to` exists.
    virtual Status renameWithoutReplacing(const QString& from, const QString& to) = 0;
    // Puts what was written to the file onto the disk, so that a power loss keeps it.
    virtual Status flushFile(const QString& path) = 0;
    // Puts the folder's names onto the disk (a file renamed into it, say).
    virtual Status flushDirectory(const QString& path) = 0;
    // Makes the directory and every missing one above it.
    virtual Status makePath(const QString& path) = 0;

    // "protect" = hidden + read-only, "unprotect" = normal. Failures are ignored by callers.
    virtual void setProtected(const QString& path, bool protect) = 0;
    // Whether renaming a file onto a protected one replaces it without unprotecting it first.
    virtual bool renameReplacesProtected() const { return false; }

    // The process's working folder, where relative paths and the system's file choosers start.
    virtual Status setWorkingDirectory(const QString& path) = 0;
};

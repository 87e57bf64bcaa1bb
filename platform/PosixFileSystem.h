/*
 * Gives the program its files on POSIX systems, behind the FileSystem interface.
 * SodiumDataProtection and TrustedServers create one of these when their caller passes no other
 * file system, and reach their files through it. Reads answer with an optional and changes with a
 * Status, so callers test the result.
 */
#pragma once

#include "FileSystem.h"

// The local file system on POSIX systems.
class PosixFileSystem : public FileSystem
{
public:
    QChar separator() const override { return QLatin1Char('/'); }
    std::optional<std::vector<DirEntry>> enumerate(const QString& dir, EntryTimes times) const override;
    bool isDirectory(const QString& path) const override;
    bool isFile(const QString& path) const override;
    qint64 fileSize(const QString& path) const override;
    QString canonicalPath(const QString& path) const override;
    // An empty result does not tell a missing file from an unreadable one; callers ask isFile() as
    // well before they write anything in its place.
    std::optional<QByteArray> readFile(const QString& path) const override;
    Status writeFile(const QString& path, const QByteArray& content) override;
    Status createNewFile(const QString& path, const QByteArray& content, bool protect) override;
    Status createReplacement(const QString& path, const QString& target, const QByteArray& content,
                             FileAccess access) override;
    Status appendToFile(const QString& path, const QByteArray& content) override;
    Status removeFile(const QString& path) override;
    Status renameFile(const QString& from, const QString& to) override;
    // Keeping a damaged key aside relies on this failing when `to` exists, and then tries the next
    // name.
    Status renameWithoutReplacing(const QString& from, const QString& to) override;
    Status flushFile(const QString& path) override;
    Status flushDirectory(const QString& path) override;
    Status makePath(const QString& path) override;
    void setProtected(const QString& path, bool protect) override;
    // A rename needs write access to the folder only.
    bool renameReplacesProtected() const override { return true; }
    Status setWorkingDirectory(const QString& path) override;
};

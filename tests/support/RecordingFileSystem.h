#pragma once

#include "PosixFileSystem.h"

#include <QStringList>

// The real file system, noting the steps that decide whether a file survives a power loss, in
// the order they are taken, with paths below `base` written relative to it: "create F",
// "flush F", "rename F G", "rename-new F G" (never over an existing file), "flush-folder D",
// "write F" (replaced without any flush), "remove F". Flushes can be made to fail, as on a
// failing disk.
class RecordingFileSystem : public PosixFileSystem
{
public:
    explicit RecordingFileSystem(QString base) : m_base(std::move(base)) {}

    QStringList steps;
    bool failFlushes = false;

    Status writeFile(const QString& path, const QByteArray& content) override
    {
        note(QStringLiteral("write"), path);
        return PosixFileSystem::writeFile(path, content);
    }
    Status createReplacement(const QString& path, const QString& target, const QByteArray& content,
                             FileAccess access) override
    {
        note(QStringLiteral("create"), path);
        return PosixFileSystem::createReplacement(path, target, content, access);
    }
    Status removeFile(const QString& path) override
    {
        note(QStringLiteral("remove"), path);
        return PosixFileSystem::removeFile(path);
    }
    Status renameFile(const QString& from, const QString& to) override
    {
        note(QStringLiteral("rename"), from, to);
        return PosixFileSystem::renameFile(from, to);
    }
    Status renameWithoutReplacing(const QString& from, const QString& to) override
    {
        note(QStringLiteral("rename-new"), from, to);
        return PosixFileSystem::renameWithoutReplacing(from, to);
    }
    Status flushFile(const QString& path) override
    {
        note(QStringLiteral("flush"), path);
        return failFlushes ? Status::failure(Failure::Local, QStringLiteral("Eingabe-/Ausgabefehler"))
                           : PosixFileSystem::flushFile(path);
    }
    Status flushDirectory(const QString& path) override
    {
        note(QStringLiteral("flush-folder"), path);
        return PosixFileSystem::flushDirectory(path);
    }

private:
    QString relative(const QString& path) const
    {
        if (path == m_base)
            return QStringLiteral(".");
        return path.startsWith(m_base + QLatin1Char('/')) ? path.mid(m_base.size() + 1) : path;
    }
    void note(const QString& step, const QString& path, const QString& other = {})
    {
        steps.append(step + QLatin1Char(' ') + relative(path) + (other.isEmpty() ? QString() : QLatin1Char(' ') + relative(other)));
    }

    QString m_base;
};

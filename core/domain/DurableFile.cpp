#include "DurableFile.h"

namespace DurableFile {

namespace {

QString folderOf(const FileSystem& fs, const QString& path)
{
    const qsizetype at = path.lastIndexOf(fs.separator());
    if (at < 0)
        return QStringLiteral(".");
    return at == 0 ? QString(fs.separator()) : path.left(at);
}

enum class Replace { Yes, No };

Status put(FileSystem& fs, const QString& given, const QByteArray& content, FileAccess access, Replace replace)
{
    // A file kept as a link (into a folder of the user's own settings) stays one: what the
    // link points at is replaced.
    const QString resolved = fs.isFile(given) ? fs.canonicalPath(given) : QString();
    const QString& path = resolved.isEmpty() ? given : resolved;
    const QString temporary = temporaryPathOf(path);
    // One left by a run that ended half-way holds nothing the user has not got elsewhere.
    if (fs.isFile(temporary))
        static_cast<void>(fs.removeFile(temporary));
    if (Status created = fs.createReplacement(temporary, path, content, access); !created)
        return created;
    // The data first: a rename that reaches the disk before it would leave an empty file.
    Status done = fs.flushFile(temporary);
    if (done)
        done = replace == Replace::Yes ? fs.renameFile(temporary, path) : fs.renameWithoutReplacing(temporary, path);
    if (!done) {
        static_cast<void>(fs.removeFile(temporary));
        return done;
    }
    // Until the folder is on the disk, a power loss may bring back the old file, or none.
    return fs.flushDirectory(folderOf(fs, path));
}

} // namespace

QString temporaryPathOf(const QString& path)
{
    return path + QStringLiteral(".~neu");
}

Status write(FileSystem& fs, const QString& path, const QByteArray& content, FileAccess access)
{
    return put(fs, path, content, access, Replace::Yes);
}

Status create(FileSystem& fs, const QString& path, const QByteArray& content)
{
    return put(fs, path, content, FileAccess::OwnerOnly, Replace::No);
}

} // namespace DurableFile

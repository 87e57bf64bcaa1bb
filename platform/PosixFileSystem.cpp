#include "PosixFileSystem.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes the whole content to a newly created file; on failure the file is gone again. Given a
// mode, the file gets exactly that one whatever the umask, before any content is in it;
// otherwise it is created with `creationMode` less the umask.
Status writeNewFile(const QByteArray& path, const QByteArray& content, int flags,
                    std::optional<mode_t> mode = std::nullopt, mode_t creationMode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode ? *mode & 0777 : creationMode);
    if (fd < 0)
        return Status::failure(Failure::Local, systemError(errno));
    if (mode && ::fchmod(fd, *mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        return Status::failure(Failure::Local, systemError(error));
    }
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            ::unlink(path.constData());
            return Status::failure(Failure::Local, systemError(error));
        }
        done += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.constData());
        return Status::failure(Failure::Local, systemError(error));
    }
    return Status::success();
}

// fsync of the file or folder. A file system that has nothing to flush this way says EINVAL
// (some network and FUSE ones): what it holds is as safe as it can make it.
Status flushed(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return Status::failure(Failure::Local, systemError(errno));
    int result = 0;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL && error != ENOTSUP)
        return Status::failure(Failure::Local, systemError(error));
    return Status::success();
}

// Calls visit(name, type) for the names in the open directory, with their kinds as the directory
// tells them (DT_UNKNOWN where it does not); false when the directory cannot be read to its end.
// On Linux it is read in large blocks, without the buffer that opendir allocates for each.
template <typename Visit>
bool forEachName(int fd, Visit&& visit)
{
#ifdef __linux__
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
            visit(d->d_name, d->d_type);
            at += d->d_reclen;
        }
    }
#else
    const int own = ::dup(fd);
    DIR* stream = own < 0 ? nullptr : ::fdopendir(own);
    if (!stream) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(stream);
        if (!d)
            break;
        visit(d->d_name, d->d_type);
    }
    const bool complete = errno == 0;
    ::closedir(stream);
    return complete;
#endif
}

} // namespace

std::optional<std::vector<DirEntry>> PosixFileSystem::enumerate(const QString& dir, EntryTimes times) const
{
    const QByteArray path = encoded(dir);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct Item
    {
        DirEntry entry;
        QString key;
    };
    std::vector<Item> items;
    // Most folders of a site hold a few dozen entries: one allocation for them.
    items.reserve(64);
    auto timeOf = [](const struct stat& st) { return static_cast<qint64>(st.st_mtim.tv_sec); };
    struct stat st{};
    std::vector<DirEntry> result;
    for (const char* special : {".", ".."}) {
        DirEntry entry{QString::fromLatin1(special), true, 0};
        if (times == EntryTimes::All && ::fstatat(fd, special, &st, 0) == 0)
            entry.lastWriteUtc = timeOf(st);
        result.push_back(entry);
    }
    const bool complete = forEachName(fd, [&](const char* name, unsigned char type) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            return;
        DirEntry entry;
        entry.name = QString::fromLocal8Bit(QByteArrayView(name, static_cast<qsizetype>(std::strlen(name))));
        entry.isLink = type == DT_LNK;
        const bool needStat = times != EntryTimes::None || type == DT_UNKNOWN || type == DT_LNK;
        if (needStat) {
            // Links are followed: a link to a directory is a directory.
            if (::fstatat(fd, name, &st, 0) == 0 || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.isDirectory = S_ISDIR(st.st_mode);
                entry.isRegularFile = S_ISREG(st.st_mode);
                entry.isProtected = (st.st_mode & 0222) == 0;
                entry.lastWriteUtc = timeOf(st);
                if (type == DT_UNKNOWN && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    entry.isLink = S_ISLNK(st.st_mode);
            }
        } else {
            entry.isDirectory = type == DT_DIR;
            entry.isRegularFile = type == DT_REG;
        }
        items.push_back({std::move(entry), {}});
    });
    ::close(fd);
    // A listing cut short would make what it misses look deleted.
    if (!complete)
        return std::nullopt;
    for (Item& item : items)
        item.key = item.entry.name.toCaseFolded();
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.entry.name < b.entry.name;
    });
    result.reserve(items.size() + 2);
    for (Item& item : items)
        result.push_back(std::move(item.entry));
    return result;
}

bool PosixFileSystem::isDirectory(const QString& path) const
{
    struct stat st{};
    return !path.isEmpty() && ::stat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::isFile(const QString& path) const
{
    struct stat st{};
    return !path.isEmpty() && ::stat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 PosixFileSystem::fileSize(const QString& path) const
{
    struct stat st{};
    if (path.isEmpty() || ::stat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<qint64>(st.st_size);
}

QString PosixFileSystem::canonicalPath(const QString& path) const
{
    char* resolved = ::realpath(encoded(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = QFile::decodeName(QByteArray(resolved));
    ::free(resolved);
    return result;
}

std::optional<QByteArray> PosixFileSystem::readFile(const QString& path) const
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    content.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

Status PosixFileSystem::writeFile(const QString& path, const QByteArray& content)
{
    // Written beside the target and renamed over it, so the file is never half written. The new
    // file takes the old one's permissions: a project file only its owner may read stays so.
    const QByteArray target = encoded(path);
    const QByteArray temporary = target + ".~neu";
    std::optional<mode_t> mode;
    struct stat st{};
    if (::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    ::unlink(temporary.constData());
    const Status written = writeNewFile(temporary, content, O_EXCL, mode);
    if (!written)
        return written;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return Status::failure(Failure::Local, systemError(error));
    }
    return Status::success();
}

Status PosixFileSystem::createNewFile(const QString& path, const QByteArray& content, bool protect)
{
    // Created without write bits (the umask applies as ever), it is written through the
    // descriptor that created it.
    return writeNewFile(encoded(path), content, O_EXCL, std::nullopt, protect ? 0444 : 0644);
}

Status PosixFileSystem::createReplacement(const QString& path, const QString& target, const QByteArray& content,
                                          FileAccess access)
{
    std::optional<mode_t> mode;
    struct stat st{};
    if (access == FileAccess::OwnerOnly)
        mode = S_IRUSR | S_IWUSR;
    else if (::stat(encoded(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    return writeNewFile(encoded(path), content, O_EXCL, mode);
}

Status PosixFileSystem::appendToFile(const QString& path, const QByteArray& content)
{
    // O_APPEND puts each write at the end as one piece, whoever else appends meanwhile.
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return Status::failure(Failure::Local, systemError(errno));
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            return Status::failure(Failure::Local, systemError(error));
        }
        written += n;
    }
    if (::close(fd) != 0)
        return Status::failure(Failure::Local, systemError(errno));
    return Status::success();
}

Status PosixFileSystem::removeFile(const QString& path)
{
    if (::unlink(encoded(path).constData()) != 0)
        return Status::failure(Failure::Local, systemError(errno));
    return Status::success();
}

Status PosixFileSystem::renameFile(const QString& from, const QString& to)
{
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0)
        return Status::failure(Failure::Local, systemError(errno));
    return Status::success();
}

Status PosixFileSystem::renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = encoded(from), target = encoded(to);
#ifdef __linux__
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Status::success();
    // File systems that cannot rename so (some network ones) can still make a second name.
    if (errno != EINVAL && errno != ENOSYS)
        return Status::failure(Failure::Local, systemError(errno));
#endif
    if (::link(source.constData(), target.constData()) != 0)
        return Status::failure(Failure::Local, systemError(errno));
    ::unlink(source.constData());
    return Status::success();
}

Status PosixFileSystem::flushFile(const QString& path)
{
    return flushed(encoded(path), O_RDONLY);
}

Status PosixFileSystem::flushDirectory(const QString& path)
{
    return flushed(encoded(path), O_RDONLY | O_DIRECTORY);
}

Status PosixFileSystem::makePath(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(encoded(path).toStdString()), error);
    if (error)
        return Status::failure(Failure::Local, systemError(error.value()));
    return Status::success();
}

void PosixFileSystem::setProtected(const QString& path, bool protect)
{
    // There is no hidden bit for a name without a leading dot: protection is read-only here.
    // Only write bits change: who may read the file is the user's choice.
    const QByteArray file = encoded(path);
    struct stat st{};
    if (::stat(file.constData(), &st) != 0)
        return;
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = protect ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (wanted != mode)
        ::chmod(file.constData(), wanted);
}

Status PosixFileSystem::setWorkingDirectory(const QString& path)
{
    if (::chdir(encoded(path).constData()) != 0)
        return Status::failure(Failure::Local, systemError(errno));
    return Status::success();
}

/*
 * Supplies in-memory or do-nothing versions of the services the program's logic needs, and
 * FuzzProgram, which joins them to a real MainController. A harness first fills the public fields,
 * such as the files on the pretend disk or the names the server lists, then drives the controller
 * and can afterwards search the recorded server calls for a broken rule. The file system and the
 * protection also work without a controller, for a harness that tests one reader alone.
 */
#pragma once

#include "Clock.h"
#include "DataProtection.h"
#include "FileSystem.h"
#include "FtpClient.h"
#include "MainController.h"
#include "MainView.h"
#include "SettingsStore.h"

#include <QHash>

// In-memory stand-ins for the services, so that a fuzz run touches no disk and no network.
class MemoryFileSystem : public FileSystem
{
public:
    // The whole disk: full path to content, matched exactly, letter case included. Folders do not
    // exist as entries, so /start/server.ifo can be inserted without making /start.
    QHash<QString, QByteArray> files;
    QChar separator() const override { return QLatin1Char('/'); }
    // Nothing means a directory that cannot be opened, so a walk over local folders finds no
    // entries, whatever the map holds.
    std::optional<std::vector<DirEntry>> enumerate(const QString&, EntryTimes) const override { return std::nullopt; }
    bool isDirectory(const QString&) const override { return false; }
    bool isFile(const QString& path) const override { return files.contains(path); }
    QString canonicalPath(const QString& path) const override { return path; }
    std::optional<QByteArray> readFile(const QString& path) const override
    {
        // Checked first because value() gives empty bytes for an absent key too, and a missing
        // file must stay distinct from an empty one.
        if (!files.contains(path))
            return std::nullopt;
        return files.value(path);
    }
    Status writeFile(const QString& path, const QByteArray& content) override
    {
        files.insert(path, content);
        return Status::success();
    }
    Status createNewFile(const QString& path, const QByteArray& content, bool) override
    {
        // A taken name fails with its content untouched; only a free one reaches writeFile, which
        // would replace it.
        return files.contains(path) ? Status::failure(Failure::Local, QStringLiteral("vorhanden")) : writeFile(path, content);
    }
    Status createReplacement(const QString& path, const QString&, const QByteArray& content, FileAccess) override
    {
        return createNewFile(path, content, false);
    }
    Status renameWithoutReplacing(const QString& from, const QString& to) override
    {
        return files.contains(to) ? Status::failure(Failure::Local, QStringLiteral("vorhanden")) : renameFile(from, to);
    }
    Status flushFile(const QString&) override { return Status::success(); }
    Status flushDirectory(const QString&) override { return Status::success(); }
    Status removeFile(const QString& path) override
    {
        return files.remove(path) > 0 ? Status::success() : Status::failure(Failure::Local, QStringLiteral("nicht vorhanden"));
    }
    Status renameFile(const QString& from, const QString& to) override
    {
        files.insert(to, files.take(from));
        return Status::success();
    }
    Status makePath(const QString&) override { return Status::success(); }
    void setProtected(const QString&, bool) override {}
    Status setWorkingDirectory(const QString&) override { return Status::success(); }
};

class PlainProtection : public DataProtection
{
public:
    // The leading W keeps the promise that the text is never digits only, which Base64 alone could
    // break. The bytes "abc" become "WYWJj", and empty input becomes "W".
    QString protect(const QByteArray& plain) override { return QStringLiteral("W") + QString::fromLatin1(plain.toBase64()); }
    std::optional<QByteArray> unprotect(const QString& text) override
    {
        // Text without the mark counts as unreadable, while "W" alone is valid and gives back
        // empty bytes.
        if (!text.startsWith(QLatin1Char('W')))
            return std::nullopt;
        return QByteArray::fromBase64(text.mid(1).toLatin1());
    }
    QString lastError() const override { return {}; }
};

// Always the same moment, so that a finding replays the same way.
class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2009, 5, 1), QTime(12, 0)); }
    // Ignores the moment asked about, so summer and winter times get the same offset: the one the
    // machine's time zone had at the fixed date.
    int utcOffsetAt(qint64) const override { return now().offsetFromUtc(); }
};

class NoSettings : public SettingsStore
{
public:
    // Nothing is stored: a read gives the caller's default even after a write that reported
    // success.
    int RegReadInteger(const QString&, const QString&, int d) override { return d; }
    bool RegWriteInteger(const QString&, const QString&, int) override { return true; }
    QString RegReadString(const QString&, const QString&, const QString& d) override { return d; }
    bool RegWriteString(const QString&, const QString&, const QString&) override { return true; }
};

// A server whose every folder holds the given names; every other call succeeds.
class ScriptedFtp : public FtpClient
{
public:
    QStringList names;
    QStringList calls;
    // Set, it lets a recursive walk end: otherwise each folder would list the same names again,
    // subfolders included, without limit.
    bool onlyFirstListing = false;
    int listings = 0;
    Status connectAndLogin(const QString&, const QString&, const QString&) override { return Status::success(); }
    Status changeDirectory(const QString& path) override
    {
        calls << QStringLiteral("CWD ") + path;
        return Status::success();
    }
    Result<QStringList> detailedListing() override { return names; }
    Result<QStringList> namesListing() override
    {
        // The counter rises after the choice, so with the flag set call 0 gives the names and
        // calls 1, 2 and so on give an empty list, which is still a success.
        const QStringList out = onlyFirstListing && listings > 0 ? QStringList() : names;
        ++listings;
        return out;
    }
    Status deleteFile(const QString& n) override { return record(QStringLiteral("DELE "), n); }
    Status removeDirectory(const QString& n) override { return record(QStringLiteral("RMD "), n); }
    Status makeDirectory(const QString& n) override { return record(QStringLiteral("MKD "), n); }
    Status rename(const QString& from, const QString& to) override { return record(QStringLiteral("RNFR ") + from + QStringLiteral(" RNTO "), to); }
    // Success with -1 means the size is unknown; the inherited uploadAndMeasure gives the same
    // after recording its STOR.
    Result<qint64> fileSize(const QString&) override { return qint64(-1); }
    Status upload(const QString&, const QString& n) override { return record(QStringLiteral("STOR "), n); }
    bool namesListingShowedHidden() const override { return true; }
    Status download(const QString&, const QString& n, qint64) override { return record(QStringLiteral("RETR "), n); }
    void quit() override {}
    void cancel() override {}

private:
    Status record(const QString& command, const QString& name)
    {
        // Kept as one text, unescaped, so a line break inside a name stays visible to a harness
        // that searches the calls.
        calls << command + name;
        return Status::success();
    }
};

class SilentView : public MainView
{
public:
    void processEvents() override {}
    // Yes is never returned: a box that defaults to Yes gets No, any other its default. The
    // inherited trustServer therefore refuses every identity.
    Message::Button ask(const Message::Box& box) override { return box.defaultButton == Message::Yes ? Message::No : box.defaultButton; }
    std::optional<QString> chooseFolder(const FolderChoice&) override { return QStringLiteral("/sicherung"); }
    std::optional<QString> chooseSaveFile(const QString&, const QString&) override { return std::nullopt; }
    void showRegistryHint() override {}
    void showNamingHint() override {}
    void showProjectSettings() override {}
    void showAbout() override {}
    void showLeftOut() override {}
    void showTransferLog() override {}
    void showHelp() override {}
    void closeMainWindow() override {}
};

// The program's logic over the stand-ins above.
struct FuzzProgram
{
    // Members are built in this order and destroyed in reverse, so the controller, declared last,
    // finds the services and the view ready and goes before them.
    MemoryFileSystem fs;
    ScriptedFtp ftp;
    PlainProtection protection;
    NoSettings settings;
    FixedClock clock;
    SilentView view;
    MainController controller{Services{fs, ftp, protection, settings, clock, TimeFormats::german(), QStringLiteral("/start")},
                              view};

    FuzzProgram() { controller.createWindows(); }
};

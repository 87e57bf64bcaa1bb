#pragma once

#include "ProjectPlaces.h"
#include "Status.h"
#include "TextFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class DataProtection;
class FileSystem;

// A message the caller shows to the user (caption "Hinweis!", an OK button).
struct Notice
{
    QString text;
};

// The six values of one project slot.
struct ProjectRecord
{
    QString name, serverAddress, serverDirectory, localDirectory, userName, password;
};

// server.ifo: 124 lines held in memory, addressed by fixed indexes. Passwords are plain in
// memory and protected on disk.
class ProjectFile
{
public:
    static constexpr int kLineCount = 124;
    static constexpr int kSlots = 10;
    static constexpr int kViewFlagLine = 123;
    // The six values of a slot, in the order they stand in the file.
    enum Field { Name, ServerAddress, ServerDirectory, LocalDirectory, UserName, Password, kFieldCount };
    // The line of a slot's value: twelve lines a slot from line 3, each value below its label.
    static constexpr int lineOf(int slot, int field) { return 3 + 12 * slot + 2 * field; }
    // Added to every character code of the older digit form of password lines.
    static constexpr int digitFormOffset = 32;

    // The file lives in `folder`. Earlier versions kept it in the folder the program was
    // started from: given that folder as `oldFolder`, a file found there while `folder` holds
    // none is taken over at the first load.
    ProjectFile(FileSystem& fs, DataProtection& protection, QString folder, QString oldFolder = {});

    QString path() const;
    // Takes over the file of the old folder, creates the defaults when missing, reads, checks the line count, unprotects passwords.
    // A file of the wrong line count, or one that is there but cannot be read, makes every save
    // of the run fail. Returns what the user must be told.
    QList<Notice> load();
    // Writes the whole list; passwords protected in the written copy only.
    Status save();

    static QStringList defaultLines();
    // The older digit form of a password line; nothing when the line is not in that form.
    static std::optional<QString> decodeDigitForm(const QString& line);

    bool isUsable() const { return !m_broken; }
    const QStringList& lines() const { return m_lines; }
    QString line(int index) const { return index >= 0 && index < m_lines.size() ? m_lines[index] : QString(); }
    void setLine(int index, const QString& text);

    // Projects in use: line 1 read as a whole number, brought into 1..10.
    int count() const;
    QStringList projectNames() const;
    ProjectRecord record(int slot) const;
    // The projects in use, but `exceptSlot`, whose local directory is `localDirectory`: the same
    // folder once links are resolved, letter case compared as the file system compares it.
    QList<ProjectPlaces::OtherProject> projectsWithLocalDirectory(const QString& localDirectory, int exceptSlot) const;

private:
    std::optional<Notice> takeOverOldFile();

    FileSystem& m_fs;
    DataProtection& m_protection;
    QString m_folder, m_oldFolder;
    QStringList m_lines;
    TextFile::Encoding m_encoding = TextFile::Encoding::Ansi;
    bool m_broken = false;
    // Password lines that could not be unprotected (another user's file, a lost key): written
    // back as they stood until a new password is entered for the slot.
    std::array<std::optional<QString>, kSlots> m_unreadablePasswords;
};

/*
 * Keeps a fixed-layout list of project settings in memory and moves it to and from one text file.
 * The constructor fills the list with defaults, so the readers work before load() runs. load()
 * lets in the old folder's file, then creates, reads and checks the current one and turns stored
 * passwords into plain text; save() does the reverse on a copy. A failed read or check sets
 * m_broken, which blocks save(), and m_unreadablePasswords carries undecrypted text from load() to
 * save(). setLine() changes memory only.
 */
#include "ProjectFile.h"

#include "DataProtection.h"
#include "DurableFile.h"
#include "FileSystem.h"

namespace {

int passwordLine(int slot) { return ProjectFile::lineOf(slot, ProjectFile::Password); }

// Only ASCII 0 to 9 count, unlike QChar::isDigit, which accepts digits of other scripts. The loop
// alone would let an empty text pass.
bool isAllDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Whether two local directories name the same folder. A folder that is not there (yet) is
// compared by its text, without trailing separators.
bool isSameLocalDirectory(const FileSystem& fs, const QString& a, const QString& b)
{
    const QString first = a.trimmed(), second = b.trimmed();
    // A new project's local directory is empty, so two empty texts must not match; otherwise
    // unconfigured projects would seem to share a folder.
    if (first.isEmpty() || second.isEmpty())
        return false;
    const auto real = [&fs](const QString& directory) {
        const QString canonical = fs.canonicalPath(directory);
        return canonical.isEmpty() ? ProjectPlaces::rootOf(directory, fs.separator()) : canonical;
    };
    return real(first).compare(real(second), fs.pathCase()) == 0;
}

} // namespace

ProjectFile::ProjectFile(FileSystem& fs, DataProtection& protection, QString folder, QString oldFolder)
    : m_fs(fs), m_protection(protection), m_folder(std::move(folder)), m_oldFolder(std::move(oldFolder))
{
    m_lines = defaultLines();
}

QString ProjectFile::path() const
{
    return m_folder + m_fs.separator() + QStringLiteral("server.ifo");
}

// Copied first, so that the projects are never in neither place; the old file is renamed, not
// removed, and stays where it is when its new name is taken. A file here that holds nothing
// but the defaults (made at a start from another folder) gives way to it; one with projects of
// its own does not, and the user is told of the other file.
std::optional<Notice> ProjectFile::takeOverOldFile()
{
    const QString old = m_oldFolder + m_fs.separator() + QStringLiteral("server.ifo");
    if (m_oldFolder.isEmpty() || !m_fs.isFile(old) || m_fs.canonicalPath(m_oldFolder) == m_fs.canonicalPath(m_folder))
        return std::nullopt;
    const std::optional<QByteArray> bytes = m_fs.readFile(old);
    if (m_fs.isFile(path())) {
        const std::optional<QByteArray> current = m_fs.readFile(path());
        // Identical bytes are what a take-over leaves when the old file kept its name, so the next
        // start stays silent. An unreadable current file may hold projects, so it is not
        // overwritten here; load() reports it.
        if (!current || (bytes && *bytes == *current))
            return std::nullopt;
        QStringList lines = TextFile::decode(*current).lines;
        // A file that differs from the defaults in its view flag alone holds no projects, so the
        // flag is levelled before the comparison.
        if (lines.size() == kLineCount)
            lines[kViewFlagLine] = defaultLines()[kViewFlagLine];
        if (lines != defaultLines())
            return Notice{QStringLiteral("Im Startordner liegt noch die Projektdatei %1 einer früheren Version. Sie "
                                         "wurde nicht übernommen, weil %2 schon eigene Projekte enthält. Um sie zu "
                                         "verwenden, starten Sie Webkiste mit --config-dir %3.")
                              .arg(old, path(), m_oldFolder)};
    }
    // A damaged file is not copied: here it would be found damaged and removed.
    if (bytes && TextFile::decode(*bytes).lines.size() != kLineCount)
        return Notice{QStringLiteral("Die Projektdatei %1 einer früheren Version ist beschädigt und wurde nicht "
                                     "übernommen. Sie liegt unverändert dort.")
                          .arg(old)};
    Status copied = bytes ? m_fs.makePath(m_folder) : Status::failure(Failure::Local, QStringLiteral("nicht lesbar"));
    // The bytes go over as read, so encoding and stored passwords stay as they were. An unreadable
    // old file has already made `copied` a failure, so an empty `bytes` is not dereferenced.
    if (copied)
        copied = DurableFile::write(m_fs, path(), *bytes);
    if (!copied) {
        // The defaults written in its place give way to it at the next start.
        return Notice{QStringLiteral("Die Projekte aus %1 konnten nicht nach %2 übernommen werden (%3). "
                                     "Die alte Datei bleibt unverändert.")
                          .arg(old, m_folder, copied.error)};
    }
    const QString alt = old + QStringLiteral(".alt");
    const bool renamed = !m_fs.isFile(alt) && m_fs.renameFile(old, alt);
    return Notice{QStringLiteral("Ihre Projekte liegen jetzt in %1.\n").arg(path())
                  + (renamed ? QStringLiteral("Die alte Datei heißt nun %1.").arg(alt)
                             : QStringLiteral("Die alte Datei %1 ist unverändert geblieben.").arg(old))};
}

QStringList ProjectFile::defaultLines()
{
    // The layout must agree with lineOf() and kLineCount: 2 lines for the number of projects, 10
    // slots of 12 lines, 2 for the view flag, 124 in all. A line added here alone would make
    // load() reject the defaults it has just written.
    QStringList lines{QStringLiteral("[Serveranzahl]"), QStringLiteral("1")};
    for (int p = 0; p < kSlots; ++p) {
        lines << QStringLiteral("[name]") << QStringLiteral("Neu") + QString::number(p + 1)
              << QStringLiteral("[Serveradresse]") << QString()
              << QStringLiteral("[Serververzeichnis]") << QStringLiteral("/")
              << QStringLiteral("[lokales Verzeichnis]") << QString()
              << QStringLiteral("[Benutzername]") << QString()
              << QStringLiteral("[Passwort]") << QString();
    }
    lines << QStringLiteral("[details]") << QStringLiteral("true");
    return lines;
}

std::optional<QString> ProjectFile::decodeDigitForm(const QString& line)
{
    if (!isAllDigits(line) || line.size() < 4)
        return std::nullopt;
    // Two digits give the number of characters, two a step k, then three digits stand for each
    // character. "0203100104" has n = 2 and k = 3: 100 - 1*3 - 32 = 65 is "A", 104 - 2*3 - 32 = 66
    // is "B". Digits after the last group are ignored, and "0000" gives an empty password, not a
    // failure.
    const int n = line.left(2).toInt();
    const int k = line.mid(2, 2).toInt();
    if (line.size() < 4 + 3 * n)
        return std::nullopt;
    QString plain;
    for (int j = 1; j <= n; ++j) {
        const int code = line.mid(4 + 3 * (j - 1), 3).toInt() - j * k - digitFormOffset;
        if (code <= 0 || code > 0xFFFF)
            return std::nullopt;
        plain += QChar(static_cast<char16_t>(code));
    }
    return plain;
}

QList<Notice> ProjectFile::load()
{
    QList<Notice> notices;
    // What an earlier load left is dropped first, so that it neither blocks saving nor puts old
    // password texts into newly read slots.
    m_broken = false;
    m_unreadablePasswords.fill(std::nullopt);
    if (const std::optional<Notice> takenOver = takeOverOldFile())
        notices.append(*takenOver);
    const QString file = path();
    if (!m_fs.isFile(file)) {
        Status written = m_fs.makePath(m_folder);
        if (written)
            written = DurableFile::write(m_fs, file, TextFile::encode(defaultLines()));
        if (!written) {
            m_lines = defaultLines();
            notices.append({QStringLiteral("Die Projektdatei %1 konnte nicht angelegt werden (%2). "
                                           "Die Projekte dieser Sitzung können nicht gesichert werden.")
                                .arg(file, written.error)});
            return notices;
        }
    }
    const std::optional<QByteArray> bytes = m_fs.readFile(file);
    if (!bytes) {
        // The file still holds the user's projects: no save of this run may replace it by the
        // defaults shown meanwhile.
        m_lines = defaultLines();
        m_broken = true;
        notices.append({QStringLiteral("Die Projektdatei %1 konnte nicht gelesen werden. "
                                       "Es werden Standardwerte verwendet. Änderungen werden in "
                                       "dieser Sitzung nicht gesichert, die Datei bleibt unverändert.")
                            .arg(file)});
        return notices;
    }
    TextFile::Content content = TextFile::decode(*bytes);
    m_lines = content.lines;
    m_encoding = content.encoding;
    // Values are found by fixed index, so a list of another length could show one field's value as
    // another's. With the file removed, the next load creates the defaults; m_broken keeps save()
    // from writing this list back.
    if (m_lines.size() != kLineCount) {
        notices.append({QStringLiteral("Fehler in Serverliste! Datei wird neu erzeugt. Bitte neu Starten!")});
        // Where it cannot be removed, the next start says the same again.
        static_cast<void>(m_fs.removeFile(file));
        m_broken = true;
        return notices;
    }
    bool protectionFailed = false;
    for (int p = 0; p < kSlots; ++p) {
        const int index = passwordLine(p);
        const QString stored = m_lines[index];
        if (stored.isEmpty())
            continue;
        // A line of digits is tried as the older form only, any other line through m_protection
        // only. A password read from the older form is plain from here on, so the next save()
        // writes it protected.
        if (isAllDigits(stored)) {
            if (const auto plain = decodeDigitForm(stored)) {
                m_lines[index] = *plain;
                continue;
            }
        } else if (const auto plain = m_protection.unprotect(stored)) {
            m_lines[index] = QString::fromUtf8(*plain);
            continue;
        }
        // The slot shows an empty password while its stored text is kept aside; save() recognises
        // the case by exactly this pair. The loop goes on, so one bad slot does not cost the
        // others their passwords.
        m_unreadablePasswords[static_cast<size_t>(p)] = stored;
        m_lines[index].clear();
        protectionFailed = true;
    }
    if (protectionFailed) {
        QString why = m_protection.lastError();
        notices.append({QStringLiteral("Ein gespeichertes Passwort konnte nicht entschlüsselt werden "
                                       "(Projektdatei eines anderen Benutzers oder Schlüssel verloren). "
                                       "Bitte das Passwort in den Projekteinstellungen neu eingeben.")
                        + (why.isEmpty() ? QString() : QStringLiteral("\n") + why)});
    }
    return notices;
}

void ProjectFile::setLine(int index, const QString& text)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines[index] = text;
    // Only a non-empty password drops the kept text. Storing the empty value that load() left
    // there changes nothing.
    for (int p = 0; p < kSlots; ++p)
        if (index == passwordLine(p) && !text.isEmpty())
            m_unreadablePasswords[static_cast<size_t>(p)].reset();
}

Status ProjectFile::save()
{
    if (m_broken)
        return Status::failure(Failure::Local, QStringLiteral("fehlerhafte Projektdatei"));
    // The list in memory must stay plain: protecting it in place would make a second save()
    // protect the protected text again.
    QStringList copy = m_lines;
    for (int p = 0; p < kSlots; ++p) {
        const int index = passwordLine(p);
        if (index >= copy.size())
            break;
        if (const auto& raw = m_unreadablePasswords[static_cast<size_t>(p)];
            raw && copy[index].isEmpty()) {
            // This text is already in its stored form and must not go through protect().
            copy[index] = *raw;
        } else if (!copy[index].isEmpty()) {
            const QString protectedText = m_protection.protect(copy[index].toUtf8());
            // An empty result means failure. Returning before the write leaves the file on disk
            // with its old passwords.
            if (protectedText.isEmpty())
                return Status::failure(Failure::Local, m_protection.lastError());
            copy[index] = protectedText;
        }
    }
    return DurableFile::write(m_fs, path(), TextFile::encode(copy, m_encoding));
}

int ProjectFile::count() const
{
    bool ok = false;
    // "3" gives 3, "0" gives 1, "25" gives 10, and a text that is no number gives 1.
    const int n = line(1).trimmed().toInt(&ok);
    if (!ok)
        return 1;
    return std::clamp(n, 1, kSlots);
}

QStringList ProjectFile::projectNames() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << line(lineOf(i, Name));
    return names;
}

QList<ProjectPlaces::OtherProject> ProjectFile::projectsWithLocalDirectory(const QString& localDirectory,
                                                                          int exceptSlot) const
{
    QList<ProjectPlaces::OtherProject> projects;
    // Slots from count() on are skipped even when they hold values. An `exceptSlot` of -1 leaves
    // out none.
    for (int i = 0; i < count(); ++i)
        if (i != exceptSlot && isSameLocalDirectory(m_fs, line(lineOf(i, LocalDirectory)), localDirectory))
            projects.append({i, line(lineOf(i, Name))});
    return projects;
}

ProjectRecord ProjectFile::record(int slot) const
{
    // A negative slot, such as the -1 for no project, reads slot 0. The values below must follow
    // the member order of ProjectRecord: all are QString, so the compiler would not notice a swap.
    const int s = std::max(slot, 0);
    return {line(lineOf(s, Name)),          line(lineOf(s, ServerAddress)), line(lineOf(s, ServerDirectory)),
            line(lineOf(s, LocalDirectory)), line(lineOf(s, UserName)),      line(lineOf(s, Password))};
}

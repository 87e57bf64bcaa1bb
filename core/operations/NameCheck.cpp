/*
 * Picks out the folders to create and files to upload that are unfit to go to the server, and puts
 * them before the user. The run gathers plain paths from findInvalidNames, and paths with a reason
 * from the search's own findings joined with findUnrecordableNames. If both are empty it returns
 * an empty list; otherwise report shows the lines, withdraws the update and opens the hint window.
 * The item and problem lists are held by reference, so they must outlive the object.
 */
#include "NameCheck.h"

#include "ChangeItem.h"
#include "FileSystem.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"
#include "TextFile.h"

#include <string_view>

namespace {

// True for empty text too. Characters beyond the basic plane arrive as two surrogate units, both
// far above 0x80, so they count as not ASCII.
bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool holdsAnyOf(QStringView text, std::u16string_view characters)
{
    for (const QChar c : text)
        if (characters.find(c.unicode()) != std::u16string_view::npos)
            return true;
    return false;
}

// Characters that a Unix server shows otherwise than Windows does.
bool holdsForbidden(QStringView text)
{
    return holdsAnyOf(text, u" äöüß");
}

// Characters that would inject FTP commands or break the "<>" marker of the list's texts.
bool holdsUnsafe(QStringView text)
{
    // The length has to be given: built from the bare literal, the view would end at the embedded
    // NUL, and "<" and ">" would no longer be looked for. The five units are CR, LF, NUL, "<" and
    // ">", so the count must change with the literal.
    return holdsAnyOf(text, std::u16string_view(u"\r\n\0<>", 5));
}

} // namespace

NameCheck::NameCheck(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions,
                     const QList<ChangeItem>& foldersToCreate, const QList<ChangeItem>& filesToUpload,
                     const QList<NameProblem>& found)
    : m_services(services), m_report(report), m_questions(questions), m_folders(foldersToCreate),
      m_files(filesToUpload), m_found(found),
      m_root(places.localRoot)
{
}

QStringList NameCheck::run()
{
    const QList<ChangeItem> invalid = findInvalidNames();
    // A name can fail both checks, for example one with a blank and a Cyrillic letter. It then
    // gets two lines, one as a bare path and one with its reason, because duplicates are dropped
    // only inside findInvalidNames.
    const QList<NameProblem> problems = m_found + findUnrecordableNames();
    // Clears the paths of an earlier check before the early return, so a run that finds nothing
    // leaves none of them showing.
    m_report.showNamingHintPaths({});
    if (invalid.isEmpty() && problems.isEmpty())
        return {};
    QStringList lines;
    for (const ChangeItem& item : invalid)
        lines.append(item.path());
    return report(m_report, m_questions, lines, problems);
}

// Static, so that findings can also be shown without building a NameCheck. The paths are handed
// over before the hint window is opened, and the bare paths stay ahead of those with reasons.
QStringList NameCheck::report(Reporter& reporter, Questions& questions, QStringList lines,
                              const QList<NameProblem>& problems)
{
    reporter.status(QStringLiteral("Datei bzw. Ordnername ungültig, bitte korrigieren!"));
    for (const NameProblem& problem : problems)
        lines.append(problem.path + QStringLiteral("  – ") + problem.reason);
    reporter.showNamingHintPaths(lines);
    reporter.withdrawUpdate();
    questions.showNamingHint();
    return lines;
}

QStringView NameCheck::belowRoot(const ChangeItem& item) const
{
    // Cuts by length alone, so the item must lie below the local root. With the root "C:\My
    // Sites\web", the blank in "My Sites" is cut off and does not make every item invalid.
    return item.directory().mid(m_root.size());
}

QList<ChangeItem> NameCheck::findInvalidNames() const
{
    const FileSystem& fs = m_services.fs;
    // Below the local directory.
    auto hasUnsafe = [this](const ChangeItem& item) { return holdsUnsafe(belowRoot(item)) || holdsUnsafe(item.name()); };

    // In order: entries that are no longer what the search saw, then the folder names (their
    // path below the local directory), then the file names.
    QList<ChangeItem> invalid;
    QSet<QString> listed;
    // Keeps the first find of an item and drops later ones, since the passes below can hit the
    // same item twice. The set does not grow when the text is already in it, and that is the test.
    // A folder that is gone and also has a blank in its name is thus listed once, at its place
    // from the first pass.
    const auto add = [&invalid, &listed](const ChangeItem& item) {
        const qsizetype before = listed.size();
        listed.insert(item.text());
        if (listed.size() != before)
            invalid.append(item);
    };
    // The disk is asked only about items not marked as seen. An entry that has vanished fails the
    // test, and so does one that is now a file where a folder was expected.
    for (const ChangeItem& item : m_folders)
        if (!item.isSeen() && !fs.isDirectory(item.path()))
            add(item);
    for (const ChangeItem& item : m_files)
        if (!item.isSeen() && !fs.isFile(item.path()))
            add(item);
    for (const ChangeItem& item : m_folders)
        if (holdsForbidden(belowRoot(item)) || holdsForbidden(item.name()) || hasUnsafe(item))
            add(item);
    // Blanks and umlauts count only in the file's own name here, while unsafe characters count in
    // its folder path as well. "my pics\a.html" passes this test, but "a<b\a.html" does not.
    for (const ChangeItem& item : m_files)
        if (holdsForbidden(item.name()) || hasUnsafe(item))
            add(item);
    return invalid;
}

QList<NameProblem> NameCheck::findUnrecordableNames() const
{
    QList<NameProblem> problems;
    for (const QList<ChangeItem>* list : {&m_folders, &m_files}) {
        for (const ChangeItem& item : *list) {
            if (!registryCanHold(item.name()))
                problems.append({item.path(), registryCannotHoldReason()});
        }
    }
    return problems;
}

bool NameCheck::registryCanHold(QStringView name)
{
    // Plain ASCII skips the conversion. Any other name must survive the round trip unchanged: "ä"
    // has a place in Windows-1252 and comes back as itself, a Cyrillic letter has none and so
    // comes back different.
    return isAscii(name) || TextFile::fromAnsi(TextFile::toAnsi(name)) == name;
}

QString NameCheck::registryCannotHoldReason()
{
    return QStringLiteral("Der Name enthält Zeichen, die die Reg-Datei nicht speichern kann.");
}

QString NameCheck::caseTwinReason()
{
    return QStringLiteral("Im selben Ordner gibt es einen Namen, der sich nur in Groß- und Kleinschreibung "
                          "unterscheidet.");
}

QString NameCheck::outsideLinkReason()
{
    return QStringLiteral("Verknüpfung auf einen Ordner außerhalb des lokalen Verzeichnisses; bitte entfernen "
                          "oder durch den Ordner selbst ersetzen.");
}

QStringList NameCheck::explanation()
{
    return {QStringLiteral("Mehr darüber"), QStringLiteral("------------"), QStringLiteral(" "),
            QStringLiteral(
                "Dateinamen so wie Ordnernamen dürfen keine Umlaute, Leerzeichen oder ein „ß“ enthalten. "
                "Dies führt zu Problemen da ein FTP-Server (in der Regel Unix basierend) diese Zeichen "
                "nicht in seinem Zeichen- Code hat und somit verändert darstellen wird. "
                "Das führt dazu, dass Hyperlinks auf Dateinamen verweisen die es im Unix-System nicht gibt. "
                "Z.B. ein Leerzeichen wird nach dem Upload auf einen Unix basierenden FTP-Server als "
                "„%20%“ dargestellt. "
                "Ein Link der unter Windows erstellt wurde wird in diesem Fall die entsprechende Datei "
                "nicht finden können. Zudem sollten Sie darauf achten, dass sie auf Groß- und "
                "Kleinschreibung achten. "
                "Denn ein Unix basierendes System erkennt einen Unterschied zwischen „Test.html“ und "
                "„test.html“, Windows hingegen ist das einerlei. "
                "Systembedingt (Webkiste) ist es auch nicht erlaubt dass Ordnernamen ein „.“ enthalten! "
                "Bitte korrigieren sie die Entsprechenden Dateien und Ordner und starten sie die "
                "Prüfung erneut. ")};
}

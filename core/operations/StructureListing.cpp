/*
 * Checks the local directory, loads the ignore rules, then walks the tree into one Structure that
 * is moved into the result. Each check reports its own failure and ends the run, so the walk
 * starts only with an existing root and usable rules. The window is locked once the root is known
 * to exist, and each later way out of the checks or the listing unlocks it again. Last, a registry
 * missing from the root can bring up the hint, whose answer is returned and not acted on.
 */
#include "StructureListing.h"

#include "FileSystem.h"
#include "Registry.h"

#include <optional>


namespace {

// Depth-first pre-order below `directory`. Links to folders are not followed: a folder is
// listed at its own path only, and the walk ends on any tree of links. A directory that cannot
// be opened is listed without its contents. Keeping what it read, the walk takes the times of a
// folder's "." and ".." from the folder above, which told them already (`self`, `parent`).
struct FolderTimes
{
    qint64 self = 0, parent = 0;
};

// The caller has put `directory` into the folder list already; the walk adds only what lies below
// it. `known` is empty for the root alone, which has no folder above it to tell its times.
void walk(const FileSystem& fs, const QString& directory, Structure& structure, Reporter& report,
          bool keepEntries, std::optional<FolderTimes> known = std::nullopt)
{
    const EntryTimes times = !keepEntries ? EntryTimes::None
                             : known                    ? EntryTimes::AllButSelfAndParent
                                                        : EntryTimes::All;
    // A folder that fails here gets no kept entries, so Structure::takeEntries() tries to read it
    // again later.
    auto entries = fs.enumerate(directory, times);
    if (!entries)
        return;
    report.pump();
    // What the user leaves out is neither listed nor kept nor walked into.
    structure.dropLeftOut(*entries, directory);
    // dropLeftOut() leaves the first two entries in place, so the indexes 0 and 1 still mean "."
    // and ".." after the filtering.
    if (known && entries->size() >= 2) {
        (*entries)[0].lastWriteUtc = known->self;
        (*entries)[1].lastWriteUtc = known->parent;
    }
    const QChar sep = fs.separator();
    for (const DirEntry& entry : *entries) {
        if (!entry.isDirectory || entry.isLink || entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        // The separator is added without a look at the end of `directory`: a root with a trailing
        // one would double it in every path and in the keys of the kept entries.
        const QString path = directory + sep + entry.name;
        structure.folders.append(path);
        // The subfolder's "." has the time its entry shows here, and its ".." the time of this
        // folder's own ".", the front entry. When nothing is kept no times were asked for, and the
        // values passed on are dropped with the entries.
        walk(fs, path, structure, report, keepEntries, FolderTimes{entry.lastWriteUtc, entries->front().lastWriteUtc});
    }
    // Only after the loop, which still reads the entries. They stay in a local until then, so the
    // deeper calls can add to the hash without disturbing them.
    if (keepEntries)
        structure.entries.emplace(directory, std::move(*entries));
}

} // namespace

// The places are copied; services, report and questions are held by reference and must outlive
// this object.
StructureListing::StructureListing(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions) {}

StructureListing::Result StructureListing::run(RegistryCheck check, Entries entries)
{
    Structure structure;
    structure.root = m_places.localRoot;
    structure.separator = m_services.fs.separator();
    if (!checkLocalDirectory(structure.root))
        return {Outcome::Unusable};
    if (!readLeftOut(structure.root, structure))
        return {Outcome::LeftOutUnreadable};
    listFolders(structure, entries);
    // Cancel also stands here where no hint was shown, so a caller has to look at the outcome
    // before the choice. With the check off, the registry is not looked for at all.
    if (check == RegistryCheck::Off || rootHoldsRegistry(structure))
        return {Outcome::Listed, RegistryHintChoice::Cancel, std::move(structure)};
    const RegistryHintChoice choice = showRegistryHint();
    return {Outcome::HintShown, choice, std::move(structure)};
}

bool StructureListing::checkLocalDirectory(const QString& root)
{
    // This branch comes before the lock and so has nothing to unlock.
    if (root.isEmpty() || !m_services.fs.isDirectory(root)) {
        m_report.showStructure({});
        m_report.localDirectoryFound(LocalDirStatus::Missing);
        m_report.markLocalDirectoryInvalid();
        m_report.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return false;
    }
    m_report.setLocked(true);
    m_report.showStructureHidden(true);
    m_report.status(QStringLiteral("Verzeichnisstruktur wird eingelesen, bitte warten..."));
    m_report.show();
    // Refuses a directory that does exist, such as "/home/my site", for the blank anywhere in its
    // path. The window is locked and the list hidden by now, so both are undone before returning.
    if (root.contains(QLatin1Char(' '))) {
        m_report.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        m_report.showStructure({});
        m_report.localDirectoryFound(LocalDirStatus::HasBlank);
        m_report.markLocalDirectoryInvalid();
        m_report.showStructureHidden(false);
        m_report.setLocked(false);
        return false;
    }
    // On success the window stays locked and the list hidden; readLeftOut() on failure, or else
    // listFolders(), undoes both.
    return true;
}

// Patterns that cannot be read would leave out something else than the user meant: nothing is
// listed until they are corrected.
bool StructureListing::readLeftOut(const QString& root, Structure& structure)
{
    // Must be stored before the walk, since dropLeftOut() asks these rules about the folders it
    // lists.
    structure.leftOut = IgnoreRules::read(m_services.fs, root);
    if (structure.leftOut.isUsable())
        return true;
    m_report.showStructure({});
    m_report.showStructureHidden(false);
    m_report.status(QStringLiteral("Ausschlüsse fehlerhaft, bitte korrigieren!"));
    m_report.setLocked(false);
    // Asked for last, when the list is visible and the window unlocked again.
    m_questions.warn(QStringLiteral("Fehler!"),
           QStringLiteral("Die Ausschlüsse (%1) können nicht gelesen werden:\n\n%2\n\nBitte unter "
                          "„Einstellungen – Ausschlüsse …“ korrigieren. Bis dahin sucht und überträgt "
                          "Webkiste nichts.")
               .arg(IgnoreRules::fileName(), structure.leftOut.errors().join(QLatin1Char('\n'))));
    return false;
}

void StructureListing::listFolders(Structure& structure, Entries entries)
{
    // walk() does not add its starting folder, so the root goes in here. The list therefore has at
    // least one entry, even when the root cannot be opened.
    structure.folders = {structure.root};
    walk(m_services.fs, structure.root, structure, m_report, entries == Entries::Keep);

    // One above the folder count: the root with two folders below it gives a maximum of 4, of
    // which advance() is given 3.
    m_report.setProgressMax(static_cast<int>(structure.folders.size()) + 1);
    m_report.setPhase(QStringLiteral("Verzeichnisstruktur wird aufbereitet "));
    m_report.status(QStringLiteral("Verzeichnisstruktur wird aufbereitet, bitte warten..."));
    m_report.advance(static_cast<int>(structure.folders.size()));
    m_report.pump();
    m_report.showStructure(structure.folders);
    m_report.endPhase();
    m_report.status(QStringLiteral("Verzeichnisstruktur wurde eingelesen"));
    // A completed listing says afresh whether the registry is missing.
    m_report.localDirectoryFound(LocalDirStatus::Valid);
    m_report.showStructureHidden(false);
    m_report.setLocked(false);
}

bool StructureListing::rootHoldsRegistry(const Structure& structure) const
{
    // Only the root's registry counts; one missing from a subfolder does not bring up the hint.
    return m_services.fs.isFile(Registry::registryPath(structure.root, structure.separator));
}

// What the user chooses there runs once the operation that asked for the listing has ended.
RegistryHintChoice StructureListing::showRegistryHint()
{
    // Replaces the Valid that listFolders() has just reported.
    m_report.localDirectoryFound(LocalDirStatus::RegistryMissing);
    m_report.status(QStringLiteral("Reg-Datei nicht gefunden!"));
    const RegistryHintChoice choice = m_questions.showRegistryHint();
    // Any choice but Cancel sets the status back before the chosen action has run; after Cancel,
    // RegistryMissing stands.
    if (choice != RegistryHintChoice::Cancel)
        m_report.localDirectoryFound(LocalDirStatus::Valid);
    return choice;
}

QStringList StructureListing::registryHintText()
{
    // The list holds a heading, a rule, a blank line and the whole explanation as one element. Its
    // adjacent literals are joined as they stand, so each piece needs its own closing blank to
    // keep the words apart.
    return {QStringLiteral("Mehr darüber"), QStringLiteral("------------"), QStringLiteral(" "),
            QStringLiteral(
                "Die Reg-Dateien (zzz.rgs) werden benötigt damit Webkiste überhaupt erst feststellen "
                "kann ob eine Änderung an den Daten im lokalem Verzeichnis vorgenommen wurde. "
                "Folglich ist es zwingend erforderlich, dass diese Dateien vor der ersten Änderung "
                "erstellt werden. "
                "Dieses Fenster erscheint immer dann wenn im angegebenen lokalem Verzeichnis, auf der "
                "ersten Ebene keine Log-Datei gefunden wurde. "
                "Das Programm geht davon aus dass ein neues Projekt und somit ein neues Verzeichnis "
                "angegeben wurde. "
                "Sollte jedoch durch ein versehen diese Datei gelöscht worden sein, empfiehlt es sich "
                "jetzt nicht unbedingt die Dateien neu anzulegen. "
                "Denn unter Umständen sind die Reg-Dateien der Unterordner noch vorhanden und können "
                "immer noch zum automatischen Update genutzt werden. "
                "Dazu wählt man einfach auf der Hauptseite, der Reihe nach die entsprechenden Ordner "
                "aus und sendet die Daten Ordner für Ordner. "
                "Eine andere Alternative ist, einen Abgleich der Homepage durchzuführen. "
                "Dabei werden alle Daten neu hochgeladen, ungeachtet ob sie geändert wurden oder nicht; "
                "was die Homepage nicht enthält, wird erst danach auf dem Server gelöscht, und was nie zu ihr "
                "gehörte, nur nach Rückfrage. "
                "Dazu wählen sie in diesem Fenster den Button \"HP neu Abgleichen\" oder später im "
                "Hauptmenü „Extras - HomePage neu Abgleichen“. "
                "Löschen sie daher nie die vorhandenen zzz.rgs Dateien insofern sie Webkiste noch zum "
                "automatischen aktualisieren ihrer Homepage nutzen wollen. ")};
}

QString StructureListing::resyncHintLine(const QString& serverDirectory)
{
    return QStringLiteral("\"HP neu Abgleichen\" ersetzt, was der Serverordner %1 enthält, durch die Homepage.")
        .arg(serverDirectory);
}

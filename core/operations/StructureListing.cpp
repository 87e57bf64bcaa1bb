#include "StructureListing.h"

#include "FileSystem.h"
#include "OperationContext.h"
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

void walk(const FileSystem& fs, const QString& directory, Structure& structure, OperationContext& context,
          bool keepEntries, std::optional<FolderTimes> known = std::nullopt)
{
    const EntryTimes times = !keepEntries ? EntryTimes::None
                             : known                    ? EntryTimes::AllButSelfAndParent
                                                        : EntryTimes::All;
    auto entries = fs.enumerate(directory, times);
    if (!entries)
        return;
    context.pump();
    // What the user leaves out is neither listed nor kept nor walked into.
    structure.dropLeftOut(*entries, directory);
    if (known && entries->size() >= 2) {
        (*entries)[0].lastWriteUtc = known->self;
        (*entries)[1].lastWriteUtc = known->parent;
    }
    const QChar sep = fs.separator();
    for (const DirEntry& entry : *entries) {
        if (!entry.isDirectory || entry.isLink || entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        const QString path = directory + sep + entry.name;
        structure.folders.append(path);
        walk(fs, path, structure, context, keepEntries, FolderTimes{entry.lastWriteUtc, entries->front().lastWriteUtc});
    }
    if (keepEntries)
        structure.entries.emplace(directory, std::move(*entries));
}

} // namespace

StructureListing::StructureListing(OperationContext& context) : m_context(context) {}

StructureListing::Result StructureListing::run(RegistryCheck check, Entries entries)
{
    Structure structure;
    structure.root = m_context.localRoot();
    structure.separator = m_context.fs().separator();
    if (!checkLocalDirectory(structure.root))
        return {Outcome::Unusable};
    if (!readLeftOut(structure.root, structure))
        return {Outcome::LeftOutUnreadable};
    listFolders(structure, entries);
    if (check == RegistryCheck::Off || rootHoldsRegistry(structure))
        return {Outcome::Listed, RegistryHintChoice::Cancel, std::move(structure)};
    const RegistryHintChoice choice = showRegistryHint();
    return {Outcome::HintShown, choice, std::move(structure)};
}

bool StructureListing::checkLocalDirectory(const QString& root)
{
    OperationContext& c = m_context;
    if (root.isEmpty() || !c.fs().isDirectory(root)) {
        c.showStructure({});
        c.state.localDirStatus = LocalDirStatus::Missing;
        c.markLocalDirectoryInvalid();
        c.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return false;
    }
    c.setLocked(true);
    c.showStructureHidden(true);
    c.status(QStringLiteral("Verzeichnisstruktur wird eingelesen, bitte warten..."));
    c.view.processEvents();
    if (root.contains(QLatin1Char(' '))) {
        c.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        c.showStructure({});
        c.state.localDirStatus = LocalDirStatus::HasBlank;
        c.markLocalDirectoryInvalid();
        c.showStructureHidden(false);
        c.setLocked(false);
        return false;
    }
    return true;
}

// Patterns that cannot be read would leave out something else than the user meant: nothing is
// listed until they are corrected.
bool StructureListing::readLeftOut(const QString& root, Structure& structure)
{
    OperationContext& c = m_context;
    structure.leftOut = IgnoreRules::read(c.fs(), root);
    if (structure.leftOut.isUsable())
        return true;
    c.showStructure({});
    c.showStructureHidden(false);
    c.status(QStringLiteral("Ausschlüsse fehlerhaft, bitte korrigieren!"));
    c.setLocked(false);
    c.warn(QStringLiteral("Fehler!"),
           QStringLiteral("Die Ausschlüsse (%1) können nicht gelesen werden:\n\n%2\n\nBitte unter "
                          "„Einstellungen – Ausschlüsse …“ korrigieren. Bis dahin sucht und überträgt "
                          "Webkiste nichts.")
               .arg(IgnoreRules::fileName(), structure.leftOut.errors().join(QLatin1Char('\n'))));
    return false;
}

void StructureListing::listFolders(Structure& structure, Entries entries)
{
    OperationContext& c = m_context;
    structure.folders = {structure.root};
    walk(c.fs(), structure.root, structure, c, entries == Entries::Keep);

    c.model.progressMax = static_cast<int>(structure.folders.size()) + 1;
    c.model.phaseCaption = QStringLiteral("Verzeichnisstruktur wird aufbereitet ");
    c.status(QStringLiteral("Verzeichnisstruktur wird aufbereitet, bitte warten..."));
    c.model.progressPosition += static_cast<int>(structure.folders.size());
    c.pump();
    c.showStructure(structure.folders);
    c.endPhase();
    c.status(QStringLiteral("Verzeichnisstruktur wurde eingelesen"));
    // A completed listing says afresh whether the registry is missing.
    c.state.localDirStatus = LocalDirStatus::Valid;
    c.showStructureHidden(false);
    c.setLocked(false);
}

bool StructureListing::rootHoldsRegistry(const Structure& structure) const
{
    return m_context.fs().isFile(Registry::registryPath(structure.root, structure.separator));
}

// What the user chooses there runs once the operation that asked for the listing has ended.
RegistryHintChoice StructureListing::showRegistryHint()
{
    OperationContext& c = m_context;
    c.state.localDirStatus = LocalDirStatus::RegistryMissing;
    c.status(QStringLiteral("Reg-Datei nicht gefunden!"));
    const RegistryHintChoice choice = c.view.showRegistryHint();
    if (choice != RegistryHintChoice::Cancel)
        c.state.localDirStatus = LocalDirStatus::Valid;
    return choice;
}

QStringList StructureListing::registryHintText()
{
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
                "Dabei werden alle Daten auf dem Server gelöscht und neu hochgeladen, ungeachtet ob sie "
                "geändert wurden oder nicht. "
                "Dazu wählen sie in diesem Fenster den Button \"HP neu Abgleichen\" oder später im "
                "Hauptmenü „Extras - HomePage neu Abgleichen“. "
                "Löschen sie daher nie die vorhandenen zzz.rgs Dateien insofern sie Webkiste noch zum "
                "automatischen aktualisieren ihrer Homepage nutzen wollen. ")};
}

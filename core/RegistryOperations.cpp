// The structure listing, creating and removing the change registries, and the hint window
// shown when the root holds no registry.
#include "FileSystem.h"
#include "MainController.h"
#include "Registry.h"

#include <QSet>

namespace {

// Depth-first pre-order below `directory`. Links to directories are followed, but not into a
// directory that is already on the way down (a cycle) nor twice into the same target. A
// directory that cannot be opened is listed without its contents.
struct StructureWalk
{
    const FileSystem& fs;
    QStringList& list;
    const std::function<void()>& pump;
    // The directories from the start down to the one being read, used to recognise a link that
    // leads back up.
    QStringList ancestors;
    // Targets of the links followed so far. Unlike ancestors it is never shortened, so it holds
    // for the whole walk and not just for the current branch.
    QSet<QByteArray> linkTargets;

    void walk(const QString& directory)
    {
        const auto entries = fs.enumerate(directory, false);
        // The caller has already listed this directory, so leaving here loses only its contents.
        // Nothing has been pushed onto ancestors yet, which keeps push and pop paired.
        if (!entries)
            return;
        pump();
        ancestors.append(directory);
        const QChar sep = fs.separator();
        for (const DirEntry& entry : *entries) {
            if (!entry.isDirectory || entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
                continue;
            const QString path = directory + sep + entry.name;
            // A refused link is not listed either, so the registry passes, which work from this
            // list, do not visit it.
            if (entry.isLink && !mayFollow(path))
                continue;
            // Adding the path before descending puts every parent ahead of its children: a, a\b,
            // c.
            list.append(path);
            walk(path);
        }
        ancestors.removeLast();
    }

    bool mayFollow(const QString& link)
    {
        const QByteArray target = fs.identity(link);
        // An empty identity cannot be compared with anything, so such a link is refused rather
        // than risking an endless descent.
        if (target.isEmpty() || linkTargets.contains(target))
            return false;
        for (const QString& ancestor : std::as_const(ancestors))
            if (fs.identity(ancestor) == target)
                return false;
        // Recorded only once the link is accepted. A second link to the same target then fails the
        // check above, wherever in the tree it lies.
        linkTargets.insert(target);
        return true;
    }
};

} // namespace

void MainController::refreshStructure()
{
    FileSystem& fs = m_services.fs;
    const QString root = localRoot();
    if (root.isEmpty() || !fs.isDirectory(root)) {
        m_model.structure.clear();
        m_state.localDirStatus = 2;
        markLocalDirectoryInvalid();
        status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return;
    }
    // The lock is taken only after the directory was found, so the early return above has nothing
    // to release. Every way out from here on must unlock again.
    setLocked(true);
    m_model.structureVisible = false;
    status(QStringLiteral("Verzeichnisstruktur wird eingelesen, bitte warten..."));
    // Called directly instead of through pump, whose time limit could swallow the call, so the
    // message can appear before the long walk starts.
    m_view.processEvents();
    if (root.contains(QLatin1Char(' '))) {
        status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        // The emptied list and status 1 are what beginRegistryPasses checks to stop a registry
        // pass on such a directory.
        m_model.structure.clear();
        m_state.localDirStatus = 1;
        markLocalDirectoryInvalid();
        m_model.structureVisible = true;
        setLocked(false);
        return;
    }

    // The root is the first entry, so the list is never empty here and first() further down has an
    // element to return.
    QStringList list{root};
    const std::function<void()> step = [this] { pump(); };
    StructureWalk{fs, list, step, {}, {}}.walk(root);

    m_model.progressMax = static_cast<int>(list.size()) + 1;
    m_model.phaseCaption = QStringLiteral("Verzeichnisstruktur wird aufbereitet ");
    status(QStringLiteral("Verzeichnisstruktur wird aufbereitet, bitte warten..."));
    // Cleared without publishing: the version stays the same while the loop pumps events, so the
    // window does not show a half-filled list. The publish after the loop makes the new items
    // visible in one step.
    m_model.structure.items.clear();
    m_model.structure.items.reserve(list.size());
    for (const QString& entry : std::as_const(list)) {
        pump();
        ++m_model.progressPosition;
        m_model.structure.items.append(entry);
    }
    m_model.structure.publish();
    m_model.progressPosition = 0;
    m_model.phaseCaption.clear();
    status(QStringLiteral("Verzeichnisstruktur wurde eingelesen"));
    m_model.structureVisible = true;
    // Unlocking has to come before the hint. Its buttons lead to operations that start through
    // trigger, and a command disabled by the lock would do nothing.
    setLocked(false);

    // Only the root is checked; a registry missing in a folder further down does not bring up the
    // hint.
    if (m_state.suppressRegistryCheck != 1
        && !fs.isFile(Registry::registryPath(m_model.structure.items.first(), fs.separator()))) {
        m_state.localDirStatus = 3;
        status(QStringLiteral("Reg-Datei nicht gefunden!"));
        m_view.showRegistryHint();
    }
    // The suppression counts for one listing, so the next refresh by the user checks for the
    // registry again.
    m_state.suppressRegistryCheck = 0;
}

bool MainController::listForRegistryPass()
{
    // Without this the listing would show the missing-registry hint in the middle of the very
    // operation that creates or removes the registries.
    m_state.suppressRegistryCheck = 1;
    trigger(Command::RefreshStructure);
    const QString root = localRoot();
    // trigger hands back no result, so the directory is examined again here to tell the caller
    // whether it can go on.
    if (root.isEmpty() || !m_services.fs.isDirectory(root)) {
        m_state.localDirStatus = 2;
        markLocalDirectoryInvalid();
        status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return false;
    }
    return true;
}

std::optional<QStringList> MainController::beginRegistryPasses(const QString& phase, const QString& statusText)
{
    if (!listForRegistryPass())
        return std::nullopt;
    // A root with a blank leaves the structure list empty: there is nothing to work on, and
    // claiming success would be wrong.
    if (m_state.localDirStatus == 1 || m_model.structure.items.isEmpty())
        return std::nullopt;
    // On success the lock stays on when this method returns; the caller has to release it. The
    // returns above leave without taking it.
    setLocked(true);
    m_model.phaseCaption = phase;
    status(statusText);
    // Both operations advance twice per directory, so 4 directories give a maximum of 8. Creating
    // counts staging and protecting, removing counts unprotecting and deleting.
    m_model.progressMax = 2 * static_cast<int>(m_model.structure.items.size());
    m_model.progressPosition = 0;
    // Returned by value, so the passes keep working on the same directories even if an event
    // handled by pump changes the model's list.
    return m_model.structure.items;
}

void MainController::unprotectRegistries(const QStringList& directories, bool advance)
{
    for (const QString& d : directories) {
        pump();
        Registry::setProtected(m_services.fs, d, false);
        // Creating passes false for advance, because its staging and protecting passes already use
        // up the whole progress range.
        if (advance)
            ++m_model.progressPosition;
    }
}

void MainController::createRegistries()
{
    FileSystem& fs = m_services.fs;
    // Only mode 0 asks. At the end of an update run and from the hint window the decision has
    // already been made.
    if (m_state.registryCreateMode == 0
        && ask(QStringLiteral("Reg-Dateien neu anlegen?"),
               QStringLiteral("Sollen die Reg-Dateien neu angelegt und somit Webkiste zurückgesetzt werden?"),
               Message::Icon::Question, Message::Yes | Message::No, Message::No)
               != Message::Yes)
        return;
    const std::optional<QStringList> listed = beginRegistryPasses(
        QStringLiteral(" Erstelle Reg-Daten "), QStringLiteral("Reg-Dateien werden erzeugt, bitte warten..."));
    if (!listed)
        return;
    const QStringList& directories = *listed;
    unprotectRegistries(directories, false);

    // Every registry is first written beside the old one and only put in place when all
    // could be written, so a failure leaves the earlier registries as they were.
    const QChar sep = fs.separator();
    // Taken once before the loop, so that all registries of this pass are written with the same
    // UTC offset.
    const int offset = currentUtcOffset();
    const QString staged = QStringLiteral("zzz.rgs.neu");
    // Relies on a default Status meaning success: if no write fails, nothing assigns it before it
    // is tested below.
    Status failed;
    QString failedDirectory;
    qsizetype written = 0;
    for (const QString& d : directories) {
        pump();
        const QStringList lines = Registry::DirectoryListing(fs, d, m_services.formats, offset);
        const Status s = fs.writeScratchFile(d + sep + staged, TextFile::encode(lines));
        if (!s) {
            failed = s;
            failedDirectory = d;
            break;
        }
        // Counts the staged files that are complete. As the loop stops at the first failure, they
        // are exactly the first entries of the list, which is what the clean-up below relies on.
        ++written;
        ++m_model.progressPosition;
    }
    if (failed.ok) {
        for (const QString& d : directories) {
            const Status s = fs.renameFile(d + sep + staged, Registry::registryPath(d, sep));
            if (!s && failed.ok) {
                failed = s;
                failedDirectory = d;
            }
        }
    } else {
        for (qsizetype i = 0; i < written; ++i)
            fs.removeFile(directories[i] + sep + staged);
    }
    // Runs after a failure too, because the protection was lifted from every directory at the
    // start and the registries still in place need it back.
    for (const QString& d : directories) {
        pump();
        Registry::setProtected(fs, d, true);
        ++m_model.progressPosition;
    }
    m_model.progressPosition = 0;
    m_model.phaseCaption.clear();

    if (!failed.ok) {
        status(QStringLiteral("Reg-Datei konnte nicht geschrieben werden!"));
        // Unlocks and returns before the change lists are cleared, so the changes found by the
        // last search stay on display.
        setLocked(false);
        ask(QStringLiteral("Fehler!"),
            QStringLiteral("Die Reg-Datei im Verzeichnis\n%1\nkonnte nicht geschrieben werden (%2).\n"
                           "Die Reg-Dateien wurden nicht verändert.")
                .arg(failedDirectory, failed.error),
            Message::Icon::Warning, Message::Ok, Message::Ok);
        return;
    }

    // At the end of an update run the status line is enough; a creation started by the user or
    // from the hint is confirmed in a message box.
    if (m_state.registryCreateMode == 1) {
        status(QStringLiteral("Übertragung Abgeschlossen"));
    } else {
        status(QStringLiteral("Die erzeugten Dateien \"zzz.rgs\" nicht manuel löschen oder ändern!"));
        ask(QStringLiteral("Hinweis!"), QStringLiteral("Reg-Datei wurde Erstellt, Webkiste ist aktiviert."),
            Message::Icon::Warning, Message::Ok, Message::Ok);
    }
    setLocked(false);
    // Must come after setLocked(false), which switches update on outside the compact view. The
    // lists are emptied below, so there is nothing left to transfer until another search.
    m_model.enabled.update = false;
    m_model.localCaption = QStringLiteral(" Lokal ");
    m_model.serverCaption = QStringLiteral(" FTP ");
    m_model.foldersToCreate.clear();
    m_model.foldersToRemove.clear();
    m_model.filesToUpload.clear();
    m_model.filesToDelete.clear();
    // Back to asking. Otherwise a later creation from the menu would start without the question.
    m_state.registryCreateMode = 0;
}

void MainController::removeRegistries()
{
    FileSystem& fs = m_services.fs;
    if (ask(QStringLiteral("Reg-Dateien entfernen?"),
            QStringLiteral("Sind Sie sicher, dass Sie die Reg-Dateien entfernen wollen?"),
            Message::Icon::Question, Message::Yes | Message::No, Message::No)
        != Message::Yes)
        return;
    const std::optional<QStringList> listed = beginRegistryPasses(
        QStringLiteral(" Lösche Reg-Daten "), QStringLiteral("Reg-Dateien werden gelöscht, bitte warten..."));
    if (!listed)
        return;
    const QStringList& directories = *listed;
    // The protection is lifted from all directories first, so the deletion below works on
    // unprotected registries. Unlike in createRegistries this pass advances the bar: 4 directories
    // bring it to 4, the deletions to 8.
    unprotectRegistries(directories, true);
    for (const QString& d : directories) {
        pump();
        fs.removeFile(Registry::registryPath(d, fs.separator()));
        ++m_model.progressPosition;
    }
    m_model.progressPosition = 0;
    m_model.phaseCaption.clear();
    status(QStringLiteral("Reg-Dateien wurden entfernt, Webkiste ist deaktiviert!"));
    setLocked(false);
}

QStringList MainController::registryHintMemo()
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

void MainController::registryHintCreate()
{
    // These have to be set before the call: createRegistries reads the mode first of all, and mode
    // 2 skips its question. The status is cleared beforehand because the new listing may set it
    // again, for instance to 1 for a path with a blank.
    m_state.registryCreateMode = 2;
    m_state.localDirStatus = 0;
    m_state.skipNextSearch = 1;
    createRegistries();
}

void MainController::registryHintResync()
{
    m_state.localDirStatus = 0;
    // The flag is set only around the trigger call, so a resync started later from the menu does
    // not find it set.
    m_state.resyncFromHint = 1;
    trigger(Command::ResyncHomepage);
    m_state.resyncFromHint = 0;
}

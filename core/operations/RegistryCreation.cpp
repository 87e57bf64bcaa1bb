#include "RegistryCreation.h"

#include "FileSystem.h"
#include "NameCheck.h"
#include "RecordingMarks.h"
#include "Registry.h"
#include "RegistryPass.h"
#include "RunJournal.h"
#include "TextFile.h"

namespace {

// Beside the registry until all are written. The search passes over every name holding
// "zzz.rgs", and the file is only ever created anew, never written over.
QString stagedName()
{
    return QStringLiteral("zzz.rgs.webkiste-neu");
}

} // namespace

RegistryCreation::RegistryCreation(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions) {}

bool RegistryCreation::run(Trigger trigger)
{
    if (trigger == Trigger::Menu && !confirm())
        return false;
    create();
    return true;
}

bool RegistryCreation::record(const SearchRecord& search)
{
    m_search = &search;
    return create();
}

bool RegistryCreation::create()
{
    RegistryPass pass(m_places, m_services, m_report, m_questions);
    // Each folder is read once: the listing keeps what it read for the registries.
    std::optional<Structure> listed = pass.begin(
        QStringLiteral(" Erstelle Reg-Daten "), QStringLiteral("Reg-Dateien werden erzeugt, bitte warten..."),
        recordsSearch() ? StructureListing::Entries::Discard : StructureListing::Entries::Keep);
    if (!listed)
        return false;
    m_structure = std::move(*listed);
    const QStringList directories = recordedDirectories(m_structure.folders);
    // What the next search would refuse is refused before any registry changes.
    if (!recordsSearch()) {
        const QList<NameProblem> problems = findUnrecordableNames(directories);
        if (!problems.isEmpty()) {
            m_structure = {};
            reportUnrecordableNames(problems);
            return false;
        }
    }
    // Where a rename replaces a protected file, the registries are written protected and
    // renamed into place: they are never unprotected, and need no pass to protect them after.
    const bool protectedFromTheStart = m_services.fs.renameReplacesProtected();
    if (!protectedFromTheStart)
        pass.unprotect(directories, false);

    Failure failure = stage(directories, protectedFromTheStart);
    m_structure = {};
    if (failure.status)
        failure = putInPlace(directories);
    else
        discardStaged(directories.mid(0, m_staged));
    if (protectedFromTheStart)
        m_report.advance(static_cast<int>(directories.size()));
    else
        pass.protect(directories);
    m_report.endPhase();

    if (!failure.status) {
        reportFailure(failure);
        return false;
    }
    if (!recordsSearch())
        static_cast<void>(RunJournal::dropConfirmations(m_services.fs, m_places.localRoot));
    RecordingMarks(m_services).remember(m_places);
    reportSuccess();
    return true;
}

bool RegistryCreation::confirm()
{
    return m_questions.ask(QStringLiteral("Reg-Dateien neu anlegen?"),
                            QStringLiteral("Sollen die Reg-Dateien neu angelegt und somit Webkiste zurückgesetzt werden?"),
                            Message::Icon::Question, Message::Yes | Message::No, Message::No)
                  == Message::Yes;
}

QStringList RegistryCreation::recordedDirectories(const QStringList& structure) const
{
    if (!recordsSearch())
        return structure;
    // A directory removed while the run was busy keeps no registry; its parent's still names
    // it, so the next search removes it from the server.
    // One that became a link meanwhile is passed over: nothing is written outside the site.
    const FileSystem& fs = m_services.fs;
    const QString root = fs.canonicalPath(m_places.localRoot);
    QStringList existing;
    for (const QString& d : std::as_const(m_search->directories)) {
        const QString real = fs.canonicalPath(d);
        if (!real.isEmpty() && (real == root || real.startsWith(root + fs.separator())) && fs.isDirectory(d))
            existing.append(d);
    }
    return existing;
}

QByteArray RegistryCreation::registryOf(const QString& directory, int utcOffset)
{
    if (recordsSearch())
        return m_search->registries.value(directory);
    return TextFile::encode(
        Registry::DirectoryListing(m_structure.takeEntries(m_services.fs, directory), m_services.formats, utcOffset));
}

RegistryCreation::Failure RegistryCreation::stage(const QStringList& directories, bool protect)
{
    FileSystem& fs = m_services.fs;
    const int offset = m_services.utcOffset();
    for (const QString& d : directories) {
        m_report.pump();
        const QString staged = d + fs.separator() + stagedName();
        const QByteArray content = registryOf(d, offset);
        Status written = fs.createNewFile(staged, content, protect);
        if (!written && fs.isFile(staged)) {
            written = removeLeftover(d);
            if (written)
                written = fs.createNewFile(staged, content, protect);
        }
        if (!written)
            return {written, d};
        ++m_staged;
        m_report.advance();
    }
    return {};
}

// A staged file left by an earlier run that ended half-way is ours when it reads as a
// registry (its first line records "."); any other file of that name is left alone.
Status RegistryCreation::removeLeftover(const QString& directory)
{
    FileSystem& fs = m_services.fs;
    const QString path = directory + fs.separator() + stagedName();
    const std::optional<QByteArray> bytes = fs.readFile(path);
    const QStringList lines = bytes ? TextFile::decode(*bytes).lines : QStringList();
    if (lines.isEmpty() || Registry::namePart(lines.first()) != QLatin1String("."))
        return Status::failure(::Failure::Local, QStringLiteral("eine fremde Datei %1 ist im Weg").arg(stagedName()));
    return fs.removeFile(path);
}

RegistryCreation::Failure RegistryCreation::putInPlace(const QStringList& directories)
{
    FileSystem& fs = m_services.fs;
    for (qsizetype i = 0; i < directories.size(); ++i) {
        const QString& d = directories[i];
        const QString staged = d + fs.separator() + stagedName();
        const QString registry = Registry::registryPath(d, fs.separator());
        Status renamed = fs.renameFile(staged, registry);
        // Some file systems (a mounted Windows share) refuse to replace a protected file.
        if (!renamed && fs.isFile(registry)) {
            Registry::setProtected(fs, d, false);
            renamed = fs.renameFile(staged, registry);
        }
        if (!renamed) {
            discardStaged(directories.mid(i));
            return {renamed, d};
        }
        m_replaced.append(d);
    }
    return {};
}

void RegistryCreation::discardStaged(const QStringList& directories)
{
    FileSystem& fs = m_services.fs;
    // A staged file left behind is ours and is replaced by the next creation.
    for (const QString& d : directories)
        static_cast<void>(fs.removeFile(d + fs.separator() + stagedName()));
}

void RegistryCreation::reportFailure(const Failure& failure)
{
    m_report.status(QStringLiteral("Reg-Datei konnte nicht geschrieben werden!"));
    m_report.setLocked(false);
    // When some were replaced already, the user learns which.
    const QString outcome = m_replaced.isEmpty()
                                ? QStringLiteral("Die Reg-Dateien wurden nicht verändert.")
                                : QStringLiteral("Die Reg-Dateien dieser Verzeichnisse wurden bereits ersetzt:\n")
                                      + m_replaced.join(QLatin1Char('\n'));
    m_questions.warn(QStringLiteral("Fehler!"), QStringLiteral("Die Reg-Datei im Verzeichnis\n%1\nkonnte nicht geschrieben werden (%2).\n")
                                          .arg(failure.directory, failure.status.error)
                                          + outcome);
}

void RegistryCreation::reportSuccess()
{
    if (recordsSearch()) {
        m_report.status(QStringLiteral("Übertragung Abgeschlossen"));
    } else {
        m_report.status(QStringLiteral("Die erzeugten Dateien \"zzz.rgs\" nicht manuel löschen oder ändern!"));
        m_questions.warn(QStringLiteral("Hinweis!"), QStringLiteral("Reg-Datei wurde Erstellt, Webkiste ist aktiviert."));
    }
    m_report.setLocked(false);
    m_report.withdrawUpdate();
    m_report.showCaptions(QStringLiteral(" Lokal "), QStringLiteral(" FTP "));
    m_report.clearLists();
}

QList<NameProblem> RegistryCreation::findUnrecordableNames(const QStringList& directories) const
{
    const QChar sep = m_services.fs.separator();
    QList<NameProblem> problems;
    for (const QString& d : directories) {
        const auto kept = m_structure.entries.constFind(d);
        if (kept == m_structure.entries.cend())
            continue;
        for (size_t i = 2; i < kept->size(); ++i)
            if (!NameCheck::registryCanHold((*kept)[i].name))
                problems.append({d + sep + (*kept)[i].name, NameCheck::registryCannotHoldReason()});
    }
    return problems;
}

// As the change search reports them: in the naming hint window; nothing is written.
void RegistryCreation::reportUnrecordableNames(const QList<NameProblem>& problems)
{
    m_report.endPhase();
    m_report.setLocked(false);
    NameCheck::report(m_report, m_questions, {}, problems);
}

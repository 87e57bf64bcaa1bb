/*
 * Lists the folders of a site for work on their registries and opens a locked pass over them.
 * begin() builds on listStructure() and returns the structure only once the lock, the captions and
 * the progress bar are set. The caller then works through its folders, with unprotect() for one,
 * and has to end the phase and lift the lock itself.
 */
#include "RegistryPass.h"

#include "FileSystem.h"
#include "Registry.h"

RegistryPass::RegistryPass(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions) {}

std::optional<Structure> RegistryPass::listStructure(StructureListing::Entries entries)
{
    StructureListing::Result listing = StructureListing(m_places, m_services, m_report, m_questions).run(StructureListing::RegistryCheck::Off, entries);
    if (listing.outcome == StructureListing::Outcome::LeftOutUnreadable)
        return std::nullopt;
    const QString root = m_places.localRoot;
    if (root.isEmpty() || !m_services.fs.isDirectory(root)) {
        m_report.localDirectoryFound(LocalDirStatus::Missing);
        m_report.markLocalDirectoryInvalid();
        m_report.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return std::nullopt;
    }
    return std::move(listing.structure);
}

std::optional<Structure> RegistryPass::begin(const QString& phase, const QString& statusText,
                                             StructureListing::Entries entries)
{
    std::optional<Structure> listed = listStructure(entries);
    // A root with a blank leaves the structure empty: there is nothing to work on, and
    // claiming success would be wrong.
    if (!listed || m_report.localDirectoryStatus() == LocalDirStatus::HasBlank || listed->folders.isEmpty())
        return std::nullopt;
    // From here on the lock is held. The returns above come before it and leave nothing to undo,
    // but whoever receives a structure must call setLocked(false) when done.
    m_report.setLocked(true);
    m_report.setPhase(phase);
    m_report.status(statusText);
    // Two steps for each folder: one for unprotect() with `advance`, one for the caller's own
    // loop. With 5 folders the bar runs to 10.
    m_report.setProgressMax(2 * static_cast<int>(listed->folders.size()));
    m_report.setProgress(0);
    return listed;
}

void RegistryPass::unprotect(const QStringList& directories, bool advance)
{
    for (const QString& d : directories) {
        m_report.pump();
        Registry::setProtected(m_services.fs, d, false);
        if (advance)
            m_report.advance();
    }
}

void RegistryPass::protect(const QStringList& directories)
{
    for (const QString& d : directories) {
        m_report.pump();
        Registry::setProtected(m_services.fs, d, true);
        m_report.advance();
    }
}

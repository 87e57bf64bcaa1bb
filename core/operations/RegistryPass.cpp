#include "RegistryPass.h"

#include "FileSystem.h"
#include "OperationContext.h"
#include "Registry.h"

RegistryPass::RegistryPass(OperationContext& context) : m_context(context) {}

std::optional<Structure> RegistryPass::listStructure(StructureListing::Entries entries)
{
    OperationContext& c = m_context;
    StructureListing::Result listing = StructureListing(c).run(StructureListing::RegistryCheck::Off, entries);
    if (listing.outcome == StructureListing::Outcome::LeftOutUnreadable)
        return std::nullopt;
    const QString root = c.localRoot();
    if (root.isEmpty() || !c.fs().isDirectory(root)) {
        c.state.localDirStatus = LocalDirStatus::Missing;
        c.markLocalDirectoryInvalid();
        c.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return std::nullopt;
    }
    return std::move(listing.structure);
}

std::optional<Structure> RegistryPass::begin(const QString& phase, const QString& statusText,
                                             StructureListing::Entries entries)
{
    OperationContext& c = m_context;
    std::optional<Structure> listed = listStructure(entries);
    // A root with a blank leaves the structure empty: there is nothing to work on, and
    // claiming success would be wrong.
    if (!listed || c.state.localDirStatus == LocalDirStatus::HasBlank || listed->folders.isEmpty())
        return std::nullopt;
    c.setLocked(true);
    c.model.phaseCaption = phase;
    c.status(statusText);
    c.model.progressMax = 2 * static_cast<int>(listed->folders.size());
    c.model.progressPosition = 0;
    return listed;
}

void RegistryPass::unprotect(const QStringList& directories, bool advance)
{
    for (const QString& d : directories) {
        m_context.pump();
        Registry::setProtected(m_context.fs(), d, false);
        if (advance)
            ++m_context.model.progressPosition;
    }
}

void RegistryPass::protect(const QStringList& directories)
{
    for (const QString& d : directories) {
        m_context.pump();
        Registry::setProtected(m_context.fs(), d, true);
        ++m_context.model.progressPosition;
    }
}

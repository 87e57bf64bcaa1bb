#include "RegistryPass.h"

#include "FileSystem.h"
#include "OperationContext.h"
#include "Registry.h"

RegistryPass::RegistryPass(OperationContext& context) : m_context(context) {}

bool RegistryPass::listStructure(StructureListing::Entries entries)
{
    OperationContext& c = m_context;
    if (StructureListing(c).run(StructureListing::RegistryCheck::Off, entries).outcome
        == StructureListing::Outcome::LeftOutUnreadable)
        return false;
    const QString root = c.localRoot();
    if (root.isEmpty() || !c.fs().isDirectory(root)) {
        c.state.localDirStatus = LocalDirStatus::Missing;
        c.markLocalDirectoryInvalid();
        c.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
        return false;
    }
    return true;
}

std::optional<QStringList> RegistryPass::begin(const QString& phase, const QString& statusText,
                                               StructureListing::Entries entries)
{
    OperationContext& c = m_context;
    if (!listStructure(entries))
        return std::nullopt;
    // A root with a blank leaves the structure list empty: there is nothing to work on, and
    // claiming success would be wrong.
    if (c.state.localDirStatus == LocalDirStatus::HasBlank || c.model.structure.items.isEmpty())
        return std::nullopt;
    c.setLocked(true);
    c.model.phaseCaption = phase;
    c.status(statusText);
    c.model.progressMax = 2 * static_cast<int>(c.model.structure.items.size());
    c.model.progressPosition = 0;
    return c.model.structure.items;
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

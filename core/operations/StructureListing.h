#pragma once

#include <QStringList>

class OperationContext;

// The structure listing: the local directory and every folder below it, into the structure
// list. When the root holds no registry it shows the hint window (unless told not to) and
// starts what the user chose there.
class StructureListing
{
public:
    explicit StructureListing(OperationContext& context);

    enum class RegistryCheck { On, Off };
    // Keep: every folder is read with its entries' times, and the entries are kept for the
    // operation that reads every folder next (OperationContext::takeFolderEntries).
    enum class Entries { Discard, Keep };
    // Listed; Unusable: the local directory is missing or its path holds a blank (reported);
    // HintShown: the root held no registry, and the hint window has done what the user chose;
    // LeftOutUnreadable: the patterns of what the user leaves out cannot be read (reported).
    enum class Outcome { Listed, Unusable, HintShown, LeftOutUnreadable };
    Outcome run(RegistryCheck check = RegistryCheck::On, Entries entries = Entries::Discard);

    // The hint window's explanation of why the registries are needed.
    static QStringList registryHintText();

private:
    // False, reported, when the local directory is missing or its path holds a blank.
    bool checkLocalDirectory(const QString& root);
    // False, reported, when the patterns of what the user leaves out cannot be read.
    bool readLeftOut(const QString& root);
    void listFolders(const QString& root, Entries entries);
    bool rootHoldsRegistry() const;
    void showRegistryHint();

    OperationContext& m_context;
};

#pragma once

#include <QStringList>

class OperationContext;

// The structure listing: the local directory and every folder below it, into the structure
// list. When the root holds no registry it shows the hint window (unless told not to).
class StructureListing
{
public:
    explicit StructureListing(OperationContext& context);

    void run();

    // The hint window's explanation of why the registries are needed.
    static QStringList registryHintText();

private:
    // False, reported, when the local directory is missing or its path holds a blank.
    bool checkLocalDirectory(const QString& root);
    void listFolders(const QString& root);
    void checkRootRegistry();

    OperationContext& m_context;
};

#pragma once

#include "Status.h"

#include <QStringList>

class OperationContext;

// "Reg-Dateien neu anlegen": a registry for every directory of the structure, recording what
// the directory holds now; at the end of an update run, what its change search saw. All are staged beside the old ones first and put in place only when
// all could be written, so a failure leaves the earlier registries as they were.
class RegistryCreation
{
public:
    explicit RegistryCreation(OperationContext& context);

    void run();

private:
    bool confirm();
    // Whether the registries record the last search (at the end of an update run).
    bool recordsSearch() const;
    QStringList recordedDirectories(const QStringList& structure) const;
    QByteArray registryOf(const QString& directory, int utcOffset) const;
    // The first failure, with the directory it happened in.
    struct Failure
    {
        Status status;
        QString directory;
    };
    Failure stage(const QStringList& directories, bool protect);
    Failure putInPlace(const QStringList& directories);
    void discardStaged(const QStringList& directories);
    Status removeLeftover(const QString& directory);
    void reportFailure(const Failure& failure);
    void reportSuccess();

    OperationContext& m_context;
    qsizetype m_staged = 0;
    QStringList m_replaced;
};

#pragma once

class OperationContext;

// "Reg-Dateien entfernen": deletes the registry of every directory of the structure.
class RegistryRemoval
{
public:
    explicit RegistryRemoval(OperationContext& context);

    // False when the user declined: the registries are as they were.
    bool run();

private:
    OperationContext& m_context;
};

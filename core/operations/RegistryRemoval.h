#pragma once

class OperationContext;

// "Reg-Dateien entfernen": deletes the registry of every directory of the structure.
class RegistryRemoval
{
public:
    explicit RegistryRemoval(OperationContext& context);

    void run();

private:
    OperationContext& m_context;
};

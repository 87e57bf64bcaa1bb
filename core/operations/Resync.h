#pragma once

#include <QString>

class OperationContext;

// "HomePage neu abgleichen", from the menu and from the hint window of a missing registry
// alike: asks for a backup and makes it, writes a dummy registry into every directory, so that
// the change search finds the whole site new and the server directory to be emptied, and sends
// what it found with an update run. A step that fails or is answered "Abbrechen" ends it there.
class Resync
{
public:
    explicit Resync(OperationContext& context);

    void run();

private:
    enum class Backup { Wanted, NotWanted, Cancelled };
    Backup askForBackup();
    // False, said to the user, when the backup was started and is not complete.
    bool makeBackup();
    bool listStructure();
    bool writeDummyRegistries();
    void searchAndSend();

    OperationContext& m_context;
};

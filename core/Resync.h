#pragma once

#include <QString>

class OperationContext;

// "HomePage neu abgleichen": after an optional backup, every registry becomes a dummy, so that
// the change search that follows finds the whole site new and the server directory to be
// emptied; the search then starts the update run.
class Resync
{
public:
    explicit Resync(OperationContext& context);

    void run();

private:
    enum class Backup { Wanted, NotWanted, Cancelled };
    Backup askForBackup();
    bool writeDummyRegistries();
    void searchAndSend();
    // Ends the re-sync early; from the hint window the search that started it still needs
    // the flag.
    void stop();

    OperationContext& m_context;
};

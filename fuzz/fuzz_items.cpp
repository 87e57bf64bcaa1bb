// ChangeList items: whatever the lists hold, the update run splits them without crashing and
// sends no name that holds a line break.
#include "FuzzSupport.h"
#include "TextFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzProgram program;
    const ScriptedFtp& ftp = program.ftp;
    MainController& c = program.controller;
    const QStringList lines =
        TextFile::splitLines(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    c.setLocalDirectory(QStringLiteral("/site"));
    c.state().serverDirectory = lines.value(0, QStringLiteral("/name/"));
    for (qsizetype i = 1; i < lines.size() && i < 200; ++i) {
        ItemList* lists[] = {&c.model().foldersToCreate, &c.model().foldersToRemove, &c.model().filesToUpload, &c.model().filesToDelete};
        lists[i % 4]->items.append(lines[i]);
    }
    c.state().clearServerDir = lines.size() % 2;
    c.runUpdate();
    for (const QString& call : ftp.calls)
        if (call.contains(QLatin1Char('\n')) || call.contains(QLatin1Char('\r')))
            __builtin_trap();
    return 0;
}

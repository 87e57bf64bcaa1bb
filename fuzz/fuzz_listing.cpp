// Server listings: whatever names a server answers, the walk and the backup never build a path
// that leaves the folder they work in.
#include "FtpSession.h"
#include "FuzzSupport.h"
#include "TextFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzProgram program;
    ScriptedFtp& ftp = program.ftp;
    MainController& c = program.controller;
    ftp.names = TextFile::splitLines(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    c.state().serverDirectory = QStringLiteral("/name/");
    // The server folder holds these names; the folders below it are empty.
    ftp.onlyFirstListing = true;
    c.model().foldersToRemove.items = {QStringLiteral("<>/name/")};
    FtpSession(c.context()).ExpandServerFolders(QStringLiteral("walk"));
    for (const QString& item : c.model().filesToDelete.items) {
        const QString name = item.mid(item.indexOf(QLatin1Char('>')) + 1);
        if (name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
            __builtin_trap();
    }
    return 0;
}

#include "HelpPage.h"

#include "FileSystem.h"

HelpPage openHelpPage(FileSystem& fs, const QString& startDirectory, const QString& programFolder)
{
    // The page does not depend on the working folder: a failure to change it is passed over.
    fs.setWorkingDirectory(startDirectory);
    const QString file = programFolder + QStringLiteral("/doc/index.html");
    return {file, fs.isFile(file)};
}

#include "HelpPage.h"

#include "FileSystem.h"

#include <QDir>

HelpPage openHelpPage(FileSystem& fs, const QString& startDirectory, const QString& programFolder)
{
    // The page does not depend on the working folder: a failure to change it is passed over.
    static_cast<void>(fs.setWorkingDirectory(startDirectory));
    // Beside the program in the build tree, where Linux keeps documentation once installed.
    const QString beside = programFolder + QStringLiteral("/doc/index.html");
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/webkiste/doc/index.html"));
    for (const QString& file : {beside, installed})
        if (fs.isFile(file))
            return {file, true};
    return {beside, false};
}

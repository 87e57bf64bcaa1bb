/*
 * Turns the running process into the window program that lies in the same folder, or explains why
 * the system refused.
 */
#include "WindowProgram.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

QString WindowProgram::fileName()
{
    return QStringLiteral("webkiste-fenster");
}

QString WindowProgram::replaceProcess(const QString& programFolder, char* argv[])
{
    const QString path = programFolder + QLatin1Char('/') + fileName();
    const QByteArray file = QFile::encodeName(path);
    // By convention the first argument names the program itself; the others are passed on
    // unchanged.
    argv[0] = const_cast<char*>(file.constData());
    ::execv(file.constData(), argv);
    return QStringLiteral("Die Fenster von Webkiste (%1) lassen sich nicht starten: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtGlobal>

#include <sys/stat.h>
#include <utime.h>

// Every file and folder below `root` with its content (folders map to "<dir>"), registries and
// their temporary files left out.
inline QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(QLatin1String("zzz.rgs")))
            continue;
        const QString relative = path.mid(root.size());
        if (it.fileInfo().isDir()) {
            tree.insert(relative, "<dir>");
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            tree.insert(relative, file.readAll());
        }
    }
    return tree;
}

inline QByteArray binaryContent(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = static_cast<quint32>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<char>(x >> 24);
    }
    // Line ends that an ASCII transfer would alter.
    if (size > 4)
        data.replace(0, 4, QByteArray("\r\n\n\r"));
    return data;
}

// Copies the fixture tests/data/<fixture> into `target`, which is created when missing and
// merged into when present. Git keeps no modification times: with `mtimeUtc` every copied file
// gets that time, without it the time of copying, as a file written by the test would. A fixture
// that is missing or does not copy stops the test run.
inline void copyTree(const QString& fixture, const QString& target, qint64 mtimeUtc = 0)
{
    const QString source = QStringLiteral(WEBKISTE_TEST_DATA) + QLatin1Char('/') + fixture;
    if (!QFileInfo(source).isDir())
        qFatal("fixture %s not found", qPrintable(source));
    QDir().mkpath(target);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = target + path.mid(source.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(copy);
            continue;
        }
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QFile in(path);
        QFile out(copy);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(in.readAll()) != in.size())
            qFatal("fixture file %s not copied to %s", qPrintable(path), qPrintable(copy));
        out.close();
        if (mtimeUtc) {
            struct utimbuf times{static_cast<time_t>(mtimeUtc), static_cast<time_t>(mtimeUtc)};
            if (::utime(QFile::encodeName(copy).constData(), &times) != 0)
                qFatal("time of %s not set", qPrintable(copy));
        }
    }
}

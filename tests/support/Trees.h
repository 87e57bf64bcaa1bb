#pragma once

#include <QDirIterator>
#include <QFile>
#include <QMap>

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

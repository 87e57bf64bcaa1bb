#pragma once

#include "FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>

// What the user leaves out: the patterns of the file .webkisteignore in the local directory's
// root, one a line, written as for .gitignore. "*" and "?" stand for any characters but "/",
// "[…]" for one character of a set; "**" for any folders in "**/x", "x/**" and "x/**/y". A
// pattern with a "/" at its start or inside names a path below the local directory, any other
// a name at any depth; a "/" at its end names folders only; "!" takes a name back in (the last
// pattern that matches decides); "#" starts a comment. Letter case does not count, as
// everywhere the program compares names. The file itself is always left out.
//
// The patterns are compiled once; what applies inside a folder is worked out once per folder
// (inside()), so that a name costs a few comparisons and no allocation.
class IgnoreRules
{
public:
    static QString fileName() { return QStringLiteral(".webkisteignore"); }
    static QString path(const QString& root, QChar separator) { return root + separator + fileName(); }

    // The rules of a file's text. Every line that cannot be read is an error (German,
    // "Zeile 3: …"); rules with errors are not used.
    static IgnoreRules parse(QStringView text);
    // The rules of the file in the local directory's root: none where there is no file, an
    // error where it cannot be read.
    static IgnoreRules read(const FileSystem& fs, const QString& root);
    // The file's text: UTF-8 (after an optional byte-order mark), else Windows-1252, as an
    // editor on Windows may have saved it. Written as UTF-8.
    static QString decode(const QByteArray& bytes);
    static QByteArray encode(const QString& text) { return text.toUtf8(); }

    const QStringList& errors() const { return m_errors; }
    bool isUsable() const { return m_errors.isEmpty(); }
    // Whether anything besides the file itself is left out.
    bool hasPatterns() const { return !m_patterns.isEmpty(); }

    struct Pattern;
    // The rules as they apply to the entries of one folder.
    class Folder
    {
    public:
        // Whether the folder's entry of that name is left out.
        bool leavesOut(QStringView name, bool isFolder) const;

    private:
        friend class IgnoreRules;
        bool m_isRoot = false;
        // The folder's names from the root down, for the patterns with "**".
        QString m_path;
        QVarLengthArray<QStringView, 8> m_names;
        // The patterns that can match here, in the file's order.
        QVarLengthArray<const Pattern*, 16> m_patterns;
    };
    // `folder` is the folder's path below the local root with a "/" after every name: "" for
    // the root, "bilder/alt/" below it.
    Folder inside(const QString& folder) const;
    bool leavesOut(const QString& folder, QStringView name, bool isFolder) const
    {
        return inside(folder).leavesOut(name, isFolder);
    }

private:
    // Shared by copies: a change set carries the rules its search used.
    QList<std::shared_ptr<const Pattern>> m_patterns;
    QStringList m_errors;
};

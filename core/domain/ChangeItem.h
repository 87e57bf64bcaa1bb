#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A single entry name that addresses exactly that entry: not empty, not "." or "..", without a
// separator, and without characters that would inject FTP commands. Names from server listings
// and registries that are not plain are passed over.
bool isPlainName(QStringView name);

// One item of the change lists, "<directory><><name>". The directory ends with a separator:
// the local folder holding the entry (local separator) or its server folder ("/"). It is
// empty only in the item that names the server directory itself.
struct ChangeItem
{
    QString directory;
    QString name;
    // What the change search knew of a local item: the entry was on the disk as what its name
    // says (a regular file, a folder), so the name check need not look again.
    bool isSeen = false;

    static QString marker() { return QStringLiteral("<>"); }
    // Splits at the first marker; nothing when the text has none.
    static std::optional<ChangeItem> parse(QStringView text);
    // The texts of items, as a list of the window shows them.
    static QStringList texts(const QList<ChangeItem>& items);

    // As a list shows it: "<directory><><name>".
    QString text() const { return directory + marker() + name; }
    // The entry's own path: directory and name joined.
    QString path() const { return directory + name; }
    // The directory without its closing separator.
    QString folder() const { return directory.chopped(directory.isEmpty() ? 0 : 1); }

    // The same entry, whatever the search knew of it.
    friend bool operator==(const ChangeItem& a, const ChangeItem& b)
    {
        return a.directory == b.directory && a.name == b.name;
    }
};

#pragma once

#include <QSet>
#include <QStringList>

class OperationContext;

// The names of the folders to make and the files to upload that must not reach the server:
// entries that are no longer what the search saw, names with blanks or umlauts, and names
// that would inject FTP commands or break the items. They are shown in the naming hint window.
class NameCheck
{
public:
    // `seenFiles` and `seenFolders`: items whose kind the search already saw.
    NameCheck(OperationContext& context, const QSet<QString>& seenFiles, const QSet<QString>& seenFolders);

    // True when names were found (and shown).
    bool run();

    // The naming hint window's explanation.
    static QStringList explanation();

private:
    QStringList findInvalidNames() const;
    QString localPathOf(const QString& item) const;

    OperationContext& m_context;
    const QSet<QString>& m_seenFiles;
    const QSet<QString>& m_seenFolders;
    QString m_root;
};

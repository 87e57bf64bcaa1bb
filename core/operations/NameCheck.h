#pragma once

#include <QSet>
#include <QStringList>

struct ChangeItem;
class Questions;
class Reporter;
struct ProjectPlaces;
struct Services;

// A local entry the search found unusable as it stands, and why (a German sentence).
struct NameProblem
{
    QString path;
    QString reason;
};

// The names of the folders to make and the files to upload that must not reach the server:
// entries that are no longer what the search saw, names with blanks or umlauts, and names
// that would inject FTP commands or break the items. They are shown in the naming hint window.
class NameCheck
{
public:
    // Items the search saw as what they are need no second look; `found`: what the
    // search itself found unusable.
    NameCheck(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions,
              const QList<ChangeItem>& foldersToCreate, const QList<ChangeItem>& filesToUpload,
              const QList<NameProblem>& found);

    // The naming hint window's lines for what was found (shown there), or nothing.
    QStringList run();

    // Shows what was found in the naming hint window, after the status text; `lines` are paths
    // that break the rules, `problems` go after them with their reasons. Returns all the lines.
    static QStringList report(Reporter& reporter, Questions& questions, QStringList lines,
                              const QList<NameProblem>& problems);
    // Whether a registry, written in Windows-1252, reads a name back as itself.
    static bool registryCanHold(QStringView name);

    // The naming hint window's explanation.
    static QStringList explanation();
    // Why an entry is reported beyond the rules of the explanation.
    static QString registryCannotHoldReason();
    static QString caseTwinReason();
    static QString outsideLinkReason();

private:
    QList<ChangeItem> findInvalidNames() const;
    // Names the registries, written in Windows-1252, would store as another name.
    QList<NameProblem> findUnrecordableNames() const;
    // An item's folder below the local directory.
    QStringView belowRoot(const ChangeItem& item) const;

    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    const QList<ChangeItem>& m_folders;
    const QList<ChangeItem>& m_files;
    const QList<NameProblem>& m_found;
    QString m_root;
};

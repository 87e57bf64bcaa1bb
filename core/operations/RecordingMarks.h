#pragma once

#include "ProjectPlaces.h"
#include "Services.h"

#include <QString>

#include <optional>

// Projects that name the same local directory (a test server and the live one) share its
// registries, which say what was last sent to one of their servers. To tell which, each
// project keeps, with the user's settings (per user and project slot, as the project used last
// is kept: the site's folder gets no file of the program's, and the project file's form stays
// as it is), the root registry's last-write time, size and a digest of its content as its own
// recording left it. Every recording of such a project rewrites the root registry; its content
// names the time of the registry it replaced, so that two recordings within one second differ
// all the same.
class RecordingMarks
{
public:
    explicit RecordingMarks(Services& services);

    // After the project's own recording wrote the registries (all of them, root included).
    void remember(const ProjectPlaces& places);
    // The registries now hold what went to a server none knows to be the project's: its search
    // names the projects sharing the directory until its own recording.
    void disown(const ProjectPlaces& places);
    // Where the project shares its local directory and the root registry is no longer as its
    // own recording left it: the projects it was recorded for since, their names joined with
    // ", " (the sharing projects all, where none of them left it as it is). Nothing where the
    // registries are the project's own, or nobody's known.
    std::optional<QString> recordedForOther(const ProjectPlaces& places) const;

private:
    struct Mark
    {
        qint64 lastWriteUtc = 0;
        qint64 size = -1;
        QByteArray digest; // of the content, in hex
        QString folder;    // the canonical local directory

        bool isSameRegistry(const Mark& other) const
        {
            return lastWriteUtc == other.lastWriteUtc && size == other.size && digest == other.digest;
        }
    };
    std::optional<Mark> rootRegistry(const QString& localRoot) const;
    std::optional<Mark> stored(int slot) const;
    static QString nameOf(int slot);

    Services& m_services;
};

#include "RecordingMarks.h"

#include "FileSystem.h"
#include "Registry.h"
#include "SettingsStore.h"

#include <QCryptographicHash>
#include <QUrl>

namespace {

const char kKey[] = "Webkiste";

} // namespace

RecordingMarks::RecordingMarks(Services& services) : m_services(services) {}

QString RecordingMarks::nameOf(int slot)
{
    return QStringLiteral("RegDateienProjekt%1").arg(slot + 1);
}

std::optional<RecordingMarks::Mark> RecordingMarks::rootRegistry(const QString& localRoot) const
{
    const FileSystem& fs = m_services.fs;
    const QString folder = fs.canonicalPath(localRoot);
    const std::optional<std::vector<DirEntry>> entries = fs.enumerate(localRoot);
    if (folder.isEmpty() || !entries)
        return std::nullopt;
    const QString path = Registry::registryPath(localRoot, fs.separator());
    const std::optional<QByteArray> content = fs.readFile(path);
    if (!content)
        return std::nullopt;
    for (const DirEntry& entry : *entries)
        if (entry.name == Registry::fileName() && entry.isRegularFile)
            return Mark{entry.lastWriteUtc, content->size(),
                        QCryptographicHash::hash(*content, QCryptographicHash::Sha256).toHex(), folder};
    return std::nullopt;
}

// "<time> <size> <digest> <folder>", the folder percent-encoded: a value holds no blank or line
// break.
std::optional<RecordingMarks::Mark> RecordingMarks::stored(int slot) const
{
    const QStringList parts =
        m_services.settings.RegReadString(QLatin1String(kKey), nameOf(slot), QString()).split(QLatin1Char(' '));
    if (parts.size() != 4)
        return std::nullopt;
    bool timeRead = false, sizeRead = false;
    Mark mark{parts[0].toLongLong(&timeRead), parts[1].toLongLong(&sizeRead), parts[2].toLatin1(),
              QUrl::fromPercentEncoding(parts[3].toLatin1())};
    if (!timeRead || !sizeRead)
        return std::nullopt;
    return mark;
}

// A failure to keep the mark is not the recording's: the registries are written. The next
// search of this project then names the others, and the user checks the server once more.
void RecordingMarks::remember(const ProjectPlaces& places)
{
    if (places.projectSlot < 0)
        return;
    const std::optional<Mark> mark = rootRegistry(places.localRoot);
    if (!mark)
        return;
    const QString value = QStringLiteral("%1 %2 %3 %4")
                              .arg(mark->lastWriteUtc)
                              .arg(mark->size)
                              .arg(QString::fromLatin1(mark->digest), QString::fromLatin1(QUrl::toPercentEncoding(mark->folder)));
    static_cast<void>(m_services.settings.RegWriteString(QLatin1String(kKey), nameOf(places.projectSlot), value));
    // A recording that left the root's registry as it was (the confirmations of a run that
    // failed, put into the folders below) would leave the others' marks standing as well:
    // theirs no longer, the registries hold what went to this project's server.
    for (const ProjectPlaces::OtherProject& other : places.sharingProjects) {
        const std::optional<Mark> theirs = stored(other.slot);
        if (theirs && theirs->isSameRegistry(*mark))
            static_cast<void>(m_services.settings.RegWriteString(QLatin1String(kKey), nameOf(other.slot), QString()));
    }
}

void RecordingMarks::disown(const ProjectPlaces& places)
{
    if (places.projectSlot < 0 || places.sharingProjects.isEmpty())
        return;
    const std::optional<Mark> own = stored(places.projectSlot);
    if (!own)
        return;
    // Still here, but no registry's: its search no longer finds them as it left them.
    const QString value = QStringLiteral("0 -1 - %1").arg(QString::fromLatin1(QUrl::toPercentEncoding(own->folder)));
    static_cast<void>(m_services.settings.RegWriteString(QLatin1String(kKey), nameOf(places.projectSlot), value));
}

std::optional<QString> RecordingMarks::recordedForOther(const ProjectPlaces& places) const
{
    if (places.sharingProjects.isEmpty() || places.projectSlot < 0)
        return std::nullopt;
    const std::optional<Mark> now = rootRegistry(places.localRoot);
    if (!now)
        return std::nullopt;
    const auto isHere = [&](const std::optional<Mark>& mark) {
        return mark && mark->folder.compare(now->folder, m_services.fs.pathCase()) == 0;
    };
    const std::optional<Mark> own = stored(places.projectSlot);
    if (isHere(own) && own->isSameRegistry(*now))
        return std::nullopt;
    QStringList recordedFor, sharing;
    for (const ProjectPlaces::OtherProject& other : places.sharingProjects) {
        sharing.append(other.name);
        const std::optional<Mark> mark = stored(other.slot);
        if (isHere(mark) && mark->isSameRegistry(*now))
            recordedFor.append(other.name);
    }
    if (!recordedFor.isEmpty())
        return recordedFor.join(QStringLiteral(", "));
    // Changed since this project's recording, by none that is known.
    if (isHere(own))
        return sharing.join(QStringLiteral(", "));
    return std::nullopt;
}

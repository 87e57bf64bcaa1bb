/*
 * Holds what the settings window shows and moves it to and from the lines of the project file.
 * Loading, opening, choosing a project or changing the count copies one slot's lines into
 * `fields`; the way back is a checked save, which runs the checks, stores the fields as lines and
 * then writes the file. The list, its index and the count are kept in step along the way. The main
 * window learns of new names, a finished save and the closing through callbacks, each skipped when
 * unset where it is called.
 */
#include "ProjectSettings.h"

#include "FileSystem.h"
#include "FtpClient.h"
#include "MainView.h"
#include "ServerAddress.h"

ProjectSettings::ProjectSettings(ProjectFile& file, FileSystem& fs, MainView& view)
    : m_file(file), m_fs(fs), m_view(view)
{
}

void ProjectSettings::hint(const QString& text, bool warning)
{
    m_view.ask({QStringLiteral("Hinweis!"), text, warning ? Message::Icon::Warning : Message::Icon::None,
                Message::Ok, Message::Ok});
}

// Notices are shown even when the load gave no usable file. With a line count other than
// `kLineCount` the function stops there, and the list, index and count keep the values they had.
void ProjectSettings::loadProjects()
{
    for (const Notice& notice : m_file.load())
        hint(notice.text);
    if (m_file.lines().size() != ProjectFile::kLineCount)
        return;
    comboItems = {m_file.line(3)};
    comboIndex = 0;
    countText = m_file.line(1);
    upDownPosition = m_file.count();
    rebuildNames(m_file.count());
}

// Overwrites the entries that exist and appends the rest, but never shortens the list: callers
// that need fewer entries reset it first or cut the result. On false, the names read before the
// missing line stay in place.
bool ProjectSettings::rebuildNames(int count)
{
    for (int i = 0; i < count; ++i) {
        const int index = ProjectFile::lineOf(i, ProjectFile::Name);
        if (index >= m_file.lines().size())
            return false;
        if (i == comboItems.size())
            comboItems.append(m_file.line(index));
        else
            comboItems[i] = m_file.line(index);
    }
    return true;
}

void ProjectSettings::nameReadFailure()
{
    hint(QStringLiteral("Maximale Projektanzahl erreicht!"));
    countText = QStringLiteral("10");
    upDownEnabled = false;
}

void ProjectSettings::showSlot(int slot)
{
    for (int f = 0; f < ProjectFile::kFieldCount; ++f)
        setField(static_cast<Field>(f), m_file.line(ProjectFile::lineOf(std::max(slot, 0), f)));
}

void ProjectSettings::open()
{
    const int count = m_file.count();
    // The last project is preselected: with a count of 3 the index is 2, or lower when the list
    // holds fewer entries.
    comboIndex = std::min<int>(count - 1, static_cast<int>(comboItems.size()) - 1);
    countText = m_file.line(1);
    upDownPosition = count;
    showSlot(count - 1);
}

void ProjectSettings::selectProject(int index)
{
    // An index of -1 (nothing chosen) is kept as it is while slot 0 is shown; storing the fields
    // later reads -1 as slot 0 too.
    comboIndex = index;
    showSlot(index < 0 ? 0 : index);
}

void ProjectSettings::stepCount(int delta)
{
    // Clamped to the maximum set before this step: at 4 with a maximum of 4, another +1 stays at
    // 4.
    upDownPosition = std::clamp(upDownPosition + delta, upDownMinimum, upDownMaximum);
    countText = QString::number(upDownPosition);
    countChanged();
}

void ProjectSettings::countChanged()
{
    // One more than the file's count, so the arrows can add a single new project at a time: 3
    // projects allow 4.
    upDownMaximum = m_file.count() + 1;
    const int c = countText.toInt();
    // A typed 12 becomes 10 and returns here, before the names or fields are touched.
    if (c > 10) {
        hint(QStringLiteral("Maximale Projektanzahl von 10 überschritten!"));
        countText = QStringLiteral("10");
        upDownPosition = 10;
        return;
    }
    // Cut to one entry so that names beyond a lowered count disappear. Text that is no number
    // gives 0: no further names are read, the index becomes -1 and slot 0 is shown.
    comboItems = {m_file.line(3)};
    if (!rebuildNames(c))
        nameReadFailure();
    comboIndex = std::min<int>(c - 1, static_cast<int>(comboItems.size()) - 1);
    showSlot(c - 1);
}

void ProjectSettings::nameFieldClicked()
{
    settingsEdited = 1;
}

void ProjectSettings::setField(Field field, const QString& text)
{
    // Setting the text a field already has changes nothing, so it does not disable the button. A
    // real change does so only after a click on the name field has set `settingsEdited` to 1; a
    // successful save resets both.
    if (fields[field] == text)
        return;
    fields[field] = text;
    if (settingsEdited == 1)
        button2Enabled = false;
}

void ProjectSettings::chooseLocalDirectory()
{
    if (const auto folder = m_view.chooseFolder({QStringLiteral("Lokales Verzeichnis wählen")}))
        setField(ProjectFile::LocalDirectory, *folder);
}

void ProjectSettings::save(Save how)
{
    // A silent save skips both the checks and the storing, so edits still waiting in `fields` are
    // not written, only the lines the file object already holds.
    if (how == Save::Checked) {
        if (!checkFields())
            return;
        storeFields();
    }
    const Status written = m_file.save();
    if (!written) {
        // A project file found damaged or unreadable was reported at the start; the saves the
        // program makes on its own then stay silent.
        if (how == Save::Checked || m_file.isUsable())
            hint(QStringLiteral("Projektinformationen konnten nicht gesichert werden!"));
        // After a failed write the button and `settingsEdited` keep their state, and `saved` is
        // not called.
        return;
    }
    button2Enabled = true;
    settingsEdited = 0;
    if (how == Save::Checked)
        hintAtSharedLocalDirectory();
    if (how == Save::Checked && saved)
        saved();
}

bool ProjectSettings::checkFields()
{
    // A line break would end an FTP command early and let the rest be sent as commands.
    for (const int f : {ProjectFile::ServerAddress, ProjectFile::ServerDirectory, ProjectFile::UserName,
                        ProjectFile::Password}) {
        const QString& text = fields[f];
        if (breaksFtpCommand(text)) {
            hint(QStringLiteral("Serveradresse, Serververzeichnis, Benutzername und Passwort dürfen keine "
                                "Zeilenumbrüche oder Steuerzeichen enthalten!"),
                 true);
            return false;
        }
    }
    // An empty address may wait until the server is known; one given must be one the
    // program can reach.
    QString addressProblem;
    if (!fields[ProjectFile::ServerAddress].trimmed().isEmpty()
        && !ServerAddress::parse(fields[ProjectFile::ServerAddress], &addressProblem)) {
        hint(addressProblem, true);
        return false;
    }
    const QString& local = fields[ProjectFile::LocalDirectory];
    if (fields[ProjectFile::Password].size() > 20) {
        hint(QStringLiteral("Die maximale Länge des Passwortes ist 20 Zeichen!"));
        return false;
    }
    if (local.contains(QLatin1Char(' '))) {
        hint(QStringLiteral("Lokales Verzeichnis und alle Unterverzeichnisse dürfen keine "
                            "Leerzeichen enthalten!"),
             true);
        return false;
    }
    // Rejects a bare drive such as "C:\", which has 3 characters.
    if (local.size() < 4) {
        hint(QStringLiteral("Lokales Verzeichnis muss ein Verzeichnis sein!"));
        return false;
    }
    if (!m_fs.isDirectory(local)) {
        hint(QStringLiteral("Bitte ein gültiges \"lokales Verzeichnis\" angeben!"));
        return false;
    }
    // Comes last, so the server directory is corrected only once every other field has passed.
    correctServerDirectory();
    return true;
}

void ProjectSettings::correctServerDirectory()
{
    // Each correction has its own hint and works on the result of the one before: "name" becomes
    // "/name", then "/name/". An empty entry becomes "/", which already begins and ends as needed,
    // so one hint is shown.
    QString dir = fields[ProjectFile::ServerDirectory];
    if (dir.isEmpty()) {
        hint(QStringLiteral("Eintrag wurde korrigiert -> (\" / \" für root). Serververzeichnis "
                            "muss angegeben werden!"));
        dir = QStringLiteral("/");
    }
    if (!dir.startsWith(QLatin1Char('/'))) {
        hint(QStringLiteral("Eintrag wurde korrigiert. Serververzeichnis muss mit \" / \" beginnen!"));
        dir.prepend(QLatin1Char('/'));
    }
    if (!dir.endsWith(QLatin1Char('/'))) {
        hint(QStringLiteral("Eintrag wurde korrigiert. Serververzeichnis muss mit \" / \" enden!"));
        dir.append(QLatin1Char('/'));
    }
    setField(ProjectFile::ServerDirectory, dir);
}

void ProjectSettings::storeFields()
{
    m_file.setLine(1, countText);
    const int k = comboIndex < 0 ? 0 : comboIndex;
    for (int f = 0; f < ProjectFile::kFieldCount; ++f)
        m_file.setLine(ProjectFile::lineOf(k, f), fields[f]);
    upDownMaximum = m_file.count() + 1;
    if (!rebuildNames(m_file.count()))
        nameReadFailure();
    comboIndex = k;
    // The list may still hold more entries than there are projects, so only the first `count()`
    // names are handed on.
    if (namesChanged)
        namesChanged(comboItems.mid(0, m_file.count()), k);
}

// Projects on one local directory share its registries: after publishing to one server, the
// other project's search finds nothing to send, whatever its server holds.
void ProjectSettings::hintAtSharedLocalDirectory()
{
    const int k = comboIndex < 0 ? 0 : comboIndex;
    QStringList others;
    for (const ProjectPlaces::OtherProject& other : m_file.projectsWithLocalDirectory(fields[ProjectFile::LocalDirectory], k))
        others.append(other.name);
    if (!others.isEmpty())
        hint(QStringLiteral("Das lokale Verzeichnis gehört auch zum Projekt %1: die Reg-Dateien zeigen, was zuletzt an "
                            "einen der beiden Server ging")
                 .arg(others.join(QStringLiteral(", "))));
}

void ProjectSettings::close()
{
    // Nothing is saved here; `open()` fills the fields from the file's lines again.
    if (closed)
        closed();
}

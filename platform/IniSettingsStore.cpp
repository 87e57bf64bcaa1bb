/*
 * Keeps settings as name=value lines in one INI file per key, without caching: each read or write
 * loads and parses the whole file again. The public calls convert or check values and pass them to
 * read() and write(), which both rely on find() to locate the line. A write changes or inserts a
 * single line and saves the complete text, so comments, other sections and their order survive.
 */
#include "IniSettingsStore.h"

#include "ConfigurationFolder.h"
#include "DurableFile.h"
#include "TextFile.h"

namespace {

bool isGeneralSection(const QString& header)
{
    return header.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0;
}

// Where `name` stands among the values outside any section but [General] (those QSettings
// gives without a group), and where a new one goes: after the last of them.
struct Place
{
    // Both are indexes into the list of lines; -1 means there is no such line or no place yet.
    qsizetype line = -1;
    qsizetype insertAt = -1;
};

Place find(const QStringList& lines, const QString& name)
{
    Place place;
    // Lines ahead of the first header count as general too, so a file without any header is still
    // readable.
    bool general = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            general = isGeneralSection(text);
            if (general)
                place.insertAt = i + 1;
            continue;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (!general || equals < 0 || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        // Stays behind the last general entry even when other sections follow: for "[General]",
        // "A=1", "[X]", "B=2" a new name goes in at index 2, ahead of "[X]".
        place.insertAt = i + 1;
        // Names are compared case-sensitively, unlike the header, and the first of several
        // duplicates wins.
        if (text.left(equals).trimmed() == name) {
            place.line = i;
            return place;
        }
    }
    return place;
}

} // namespace

IniSettingsStore::IniSettingsStore(QString folder, std::shared_ptr<FileSystem> fs)
    : m_folder(std::move(folder)), m_fs(std::move(fs))
{
}

QString IniSettingsStore::defaultFolder()
{
    return ConfigurationFolder::userFolder();
}

QString IniSettingsStore::fileOf(const QString& key) const
{
    return m_folder + QLatin1Char('/') + key + QStringLiteral(".ini");
}

std::optional<QString> IniSettingsStore::read(const QString& key, const QString& name) const
{
    const std::optional<QByteArray> bytes = m_fs->readFile(fileOf(key));
    if (!bytes)
        return std::nullopt;
    const QStringList lines = TextFile::splitLines(QString::fromUtf8(*bytes));
    const Place place = find(lines, name);
    if (place.line < 0)
        return std::nullopt;
    const QString& line = lines[place.line];
    // Cuts at the first equals sign only, so "A=b=c" yields "b=c".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool IniSettingsStore::write(const QString& key, const QString& name, const QString& value)
{
    const QString file = fileOf(key);
    const std::optional<QByteArray> bytes = m_fs->readFile(file);
    // A file that is there but cannot be read is not replaced: its other values would be lost.
    if (!bytes && m_fs->isFile(file))
        return false;
    QStringList lines = bytes ? TextFile::splitLines(QString::fromUtf8(*bytes)) : QStringList();
    const QString entry = name + QLatin1Char('=') + value;
    const Place place = find(lines, name);
    if (place.line >= 0) {
        lines[place.line] = entry;
    } else if (place.insertAt >= 0) {
        lines.insert(place.insertAt, entry);
    } else {
        // Put at the very top, because at the end the entry would need to follow whatever foreign
        // section stands last.
        lines.insert(0, QStringLiteral("[General]"));
        lines.insert(1, entry);
    }
    if (!m_fs->makePath(m_folder))
        return false;
    return bool(DurableFile::write(*m_fs, file, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
}

int IniSettingsStore::RegReadInteger(const QString& key, const QString& name, int defaultValue)
{
    bool ok = false;
    // A missing entry becomes an empty text, which fails to parse just as "12x" or a number beyond
    // int does; each gives the default.
    const int value = read(key, name).value_or(QString()).toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniSettingsStore::RegWriteInteger(const QString& key, const QString& name, int value)
{
    return write(key, name, QString::number(value));
}

QString IniSettingsStore::RegReadString(const QString& key, const QString& name, const QString& defaultValue)
{
    return read(key, name).value_or(defaultValue);
}

// A line break would end the value early; the INI form trims blanks around it.
bool IniSettingsStore::RegWriteString(const QString& key, const QString& name, const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value != value.trimmed())
        return false;
    return write(key, name, value);
}
